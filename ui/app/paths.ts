import { fileNameOf } from "../sidebar/tree";

// Path texts the controller derives from the open note and the vault. Paths keep the
// platform's separators; vault-relative paths always use "/".

export const NO_VAULT_NAME = "尚未选择";

function stripLeadingSeparator(text: string): string {
  return text.startsWith("/") || text.startsWith("\\") ? text.slice(1) : text;
}

// The toolbar's note text: the open note below the vault, or the whole path outside it.
export function displayPathOf(activePath: string, vaultPath: string): string {
  if (!activePath || !vaultPath) return activePath;
  const at = activePath.indexOf(vaultPath);
  if (at < 0) return activePath;
  const rest = stripLeadingSeparator(activePath.slice(0, at) + activePath.slice(at + vaultPath.length));
  return rest || activePath;
}

export function noteTitleOf(displayPath: string): string {
  if (!displayPath) return "";
  const segments = displayPath.split(/[\\/]/);
  return segments[segments.length - 1].replace(/\.md$/i, "");
}

export function vaultNameOf(vaultPath: string): string {
  return vaultPath ? fileNameOf(vaultPath) : NO_VAULT_NAME;
}

export function vaultRelativeOf(path: string, vaultPath: string): string {
  if (!path || !vaultPath) return "";
  const at = path.indexOf(vaultPath);
  const rest = at < 0 ? path : path.slice(0, at) + path.slice(at + vaultPath.length);
  return stripLeadingSeparator(rest).replaceAll("\\", "/");
}

export function lastSegmentOf(path: string): string {
  const segments = path.split(/[\\/]/);
  return segments[segments.length - 1];
}

export function stripMarkdownExtension(name: string): string {
  return name.trim().replace(/\.md$/i, "");
}

export function notePathIn(folder: string, typedName: string): string {
  const name = stripMarkdownExtension(typedName);
  if (!name) return "";
  return folder ? `${folder}/${name}.md` : `${name}.md`;
}

export function folderPathIn(parent: string, typedName: string): string {
  const name = typedName.trim().replace(/^\/+/, "").replace(/\/+$/, "");
  if (!name) return "";
  return parent ? `${parent}/${name}` : name;
}

// A failure's text as the error line shows it: an error's message, or the rejected value.
export function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

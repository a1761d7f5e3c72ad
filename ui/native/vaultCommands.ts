// Typed wrappers of the back end's file, vault, configuration and hand-over commands: the
// page's only road to them. Each passes the command's exact argument keys and lets a
// rejection through with the command's own message text.
import { invoke } from "./bridge";
import type { AppConfig, VaultListing, VaultOrderMap } from "./types";

export const MAX_RECENT_FILES = 10;

export function bytesFromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function loadConfig(): Promise<AppConfig> {
  return invoke<AppConfig>("load_config");
}

export async function saveConfig(config: AppConfig): Promise<void> {
  await invoke("save_config", { config });
}

// The record after opening `path`: it leads the recent list (never twice, at most ten).
export function withOpenedFile(config: AppConfig, path: string): AppConfig {
  return {
    ...config,
    last_opened_file: path,
    recent_files: [path, ...config.recent_files.filter((entry) => entry !== path)].slice(0, MAX_RECENT_FILES),
  };
}

// Saves the new record and returns it; on failure the caller keeps its old one.
export async function rememberOpenedFile(config: AppConfig, path: string): Promise<AppConfig> {
  const next = withOpenedFile(config, path);
  await saveConfig(next);
  return next;
}

// With `maxBytes`, a larger file is refused on its size before anything of it is read.
export function readFile(path: string, maxBytes?: number): Promise<string> {
  return invoke<string>("read_file", { path, maxBytes: maxBytes ?? null });
}

// The bytes travel as base64 text (a third over their size) and come out as bytes.
export async function readBinaryFile(path: string, maxBytes?: number): Promise<Uint8Array> {
  return bytesFromBase64(await invoke<string>("read_binary_file", { path, maxBytes: maxBytes ?? null }));
}

export async function writeFile(path: string, content: string, vaultPath?: string | null): Promise<void> {
  await invoke("write_file", { path, content, vaultPath: vaultPath ?? null });
}

export function listVaultFiles(vaultPath: string): Promise<VaultListing> {
  return invoke<VaultListing>("list_vault_files", { vaultPath });
}

export function createNote(vaultPath: string, relativePath: string): Promise<string> {
  return invoke<string>("create_note", { vaultPath, relativePath });
}

export function createFolder(vaultPath: string, relativePath: string): Promise<string> {
  return invoke<string>("create_folder", { vaultPath, relativePath });
}

export async function deleteNote(vaultPath: string, filePath: string): Promise<void> {
  await invoke("delete_note", { vaultPath, filePath });
}

export function moveNote(vaultPath: string, filePath: string, targetFolderRelative: string): Promise<string> {
  return invoke<string>("move_note", { vaultPath, filePath, targetFolderRelative });
}

export function renameNote(vaultPath: string, filePath: string, newName: string): Promise<string> {
  return invoke<string>("rename_note", { vaultPath, filePath, newName });
}

export function ensureInbox(vaultPath: string): Promise<string> {
  return invoke<string>("ensure_inbox", { vaultPath });
}

export function loadVaultOrder(vaultPath: string): Promise<VaultOrderMap> {
  return invoke<VaultOrderMap>("load_vault_order", { vaultPath });
}

export async function saveVaultOrder(vaultPath: string, order: VaultOrderMap): Promise<void> {
  await invoke("save_vault_order", { vaultPath, order });
}

export function moveFolder(vaultPath: string, folderRelative: string, targetParentRelative: string): Promise<string> {
  return invoke<string>("move_folder", { vaultPath, folderRelative, targetParentRelative });
}

export function resolveVaultPath(vaultPath: string): Promise<string> {
  return invoke<string>("resolve_vault_path", { vaultPath });
}

export function ensureDefaultVault(): Promise<string> {
  return invoke<string>("ensure_default_vault");
}

export function takeOpenedFiles(): Promise<string[]> {
  return invoke<string[]>("take_opened_files");
}

export function importExternalMarkdown(vaultPath: string, sourcePath: string): Promise<string> {
  return invoke<string>("import_external_markdown", { vaultPath, sourcePath });
}

// Ends the program. Callers must not wait for the reply: it may be lost as the process ends.
export async function exitApp(): Promise<void> {
  await invoke("exit_app");
}

// The open note's commands. A version names the files as they were read or written; the
// page only compares it and hands it back.
export interface OpenedNote {
  content: string;
  version: string;
}
// `otherCopies`: an imported note changed on both sides took its source's text; its own text
// was kept in these copies beside it.
export type DiskState =
  | { state: "same" | "changed"; version: string; otherCopies?: string[] }
  | { state: "missing" }
  | { state: "vaultMissing" };
export type SaveOutcome =
  | {
      state: "saved";
      version: string;
      writeBackError: string | null;
      // The write-back failed in a way the next save may mend: the note stays changed.
      writeBackRetry?: boolean;
      // Text another program wrote during the save, kept as copies beside the note.
      otherCopies?: string[];
    }
  | { state: "changed"; version: string }
  | { state: "missing" }
  | { state: "vaultMissing" };

export function readNote(path: string, vaultPath: string | null): Promise<OpenedNote> {
  return invoke<OpenedNote>("read_note", { path, vaultPath });
}

// The end of a version whose imported note's outside source was changed by another program
// while the note was not open: a check takes the source's text in.
const SOURCE_AHEAD = "|unsynced";
export const sourceAhead = (version: string | null | undefined) => version?.endsWith(SOURCE_AHEAD) ?? false;

export function checkNote(path: string, vaultPath: string | null, version: string): Promise<DiskState> {
  return invoke<DiskState>("check_note", { path, vaultPath, version });
}

// Without a version the note is written wherever it is (the user said so).
export function saveNote(
  path: string,
  content: string,
  vaultPath: string | null,
  version: string | null,
): Promise<SaveOutcome> {
  return invoke<SaveOutcome>("save_note", { path, content, vaultPath, version });
}

// A copy beside the note under the first free name "名称（label）.md"; returns its path.
export function saveNoteCopy(path: string, content: string, label: string, vaultPath: string | null): Promise<string> {
  return invoke<string>("save_note_copy", { path, content, label, vaultPath });
}

// Watches the open note ("" for none); changes arrive as NOTE_FILE_CHANGED_EVENT. Given the
// version the page holds, the reply tells how the files stand once they are watched.
export async function watchNote(
  path: string,
  vaultPath: string | null,
  version: string | null = null,
): Promise<DiskState | null> {
  return (await invoke<DiskState | null>("watch_note", { path, vaultPath, version })) ?? null;
}

// Where the open note went when another program renamed or moved it within the vault: the
// same file, looked for first at `movedTo` (what the monitor saw); null when it is not in the
// vault any more (outside it, in a folder the tree skips, or gone).
export async function findMovedNote(
  path: string,
  vaultPath: string | null,
  version: string,
  movedTo: string | null,
): Promise<string | null> {
  const found = await invoke<{ path: string } | null>("find_moved_note", { path, vaultPath, version, movedTo });
  return found?.path ?? null;
}

// Keeps text that could not be written where it belongs in the program's own data folder
// (never in the vault), named after the note and the time; returns the file's full path.
export function saveRecoveryCopy(path: string, content: string): Promise<string> {
  return invoke<string>("save_recovery_copy", { path, content });
}

// The recovery files the user has not opened or removed yet, oldest first.
export async function listRecoveryFiles(): Promise<string[]> {
  const listed = await invoke<{ path: string }[]>("list_recovery_files");
  return (listed ?? []).map((entry) => entry.path);
}

// Watches the vault's folders ("" or null for none); other programs' changes to its notes and
// categories arrive as VAULT_TREE_CHANGED_EVENT.
export function watchVault(vaultPath: string | null): Promise<null> {
  return invoke<null>("watch_vault", { vaultPath });
}

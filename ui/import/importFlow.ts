// The shell's import operations, under its handler convention: a busy flag, the error line
// cleared first and set to the failure's message, and the banner for structured files.
import type { StatusBannerState } from "../layout/StatusBanner";
import { importExternalMarkdown } from "../native/vaultCommands";
import type { AppConfig } from "../native/types";
import { isMarkdownPath } from "./importPaths";
import { organizeAndImport, pickAndOrganizeImport, type ImportMode } from "./organizeImport";

// What the shell lends the flow. `config` and `vaultPath` are read when an operation starts,
// so the shell may give them as getters over its references.
export interface ImportHost {
  config: AppConfig | null;
  vaultPath: string | null;
  saveIfDirty: () => Promise<void>;
  refreshVaultTree: (vaultPath: string) => Promise<unknown>;
  openNote: (path: string, config: AppConfig) => Promise<void>;
  setLoading: (loading: boolean) => void;
  setError: (message: string | null) => void;
  setBanner: (banner: StatusBannerState | null) => void;
}

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

export async function handleDroppedMarkdown(
  host: ImportHost,
  paths: readonly string[],
  config: AppConfig,
  vault: string,
): Promise<void> {
  const markdown = paths.map((path) => path.trim()).filter(isMarkdownPath);
  if (markdown.length === 0) return;
  host.setLoading(true);
  host.setError(null);
  try {
    await host.saveIfDirty();
    let first: string | null = null;
    for (const path of markdown) {
      const imported = await importExternalMarkdown(vault, path);
      first ??= imported;
    }
    await host.refreshVaultTree(vault);
    if (first) await host.openNote(first, config);
  } catch (reason) {
    host.setError(messageOf(reason));
  } finally {
    host.setLoading(false);
  }
}

export const importLoadingText = (mode: ImportMode) =>
  mode === "ai" ? "AI 正在整理文档，可能需要数十秒…" : "正在整理并导入文档…";

export async function handleImport(host: ImportHost, mode: ImportMode, droppedPath: string | null): Promise<void> {
  const { config, vaultPath } = host;
  if (!config || !vaultPath) return;
  host.setLoading(true);
  host.setError(null);
  host.setBanner({ kind: "loading", message: importLoadingText(mode) });
  try {
    await host.saveIfDirty();
    const result = droppedPath
      ? await organizeAndImport(vaultPath, droppedPath, mode)
      : await pickAndOrganizeImport(vaultPath, mode);
    if (!result) {
      host.setBanner(null);
      return;
    }
    await host.refreshVaultTree(vaultPath);
    // Opening reports its own failure; the import itself succeeded.
    await host.openNote(result.path, config);
    host.setBanner({ kind: "success", message: `已成功导入「${result.relative}」` });
  } catch (reason) {
    const message = messageOf(reason);
    host.setError(message);
    host.setBanner({ kind: "error", message: `导入失败：${message}` });
  } finally {
    host.setLoading(false);
  }
}

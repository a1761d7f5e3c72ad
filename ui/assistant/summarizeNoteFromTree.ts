// The tree's "AI 生成摘要": summarise a note's saved text into a new note beside it.
import { assistRequests, type AssistRequests } from "./assistRequests";
import type { AppConfig } from "../native/types";
import { createNote, readFile, writeFile } from "../native/vaultCommands";
import { collectTreeFiles, parentFolderOf } from "../sidebar/tree";
import type { VaultTreeNode } from "../sidebar/types";

// What the shell lends the flow: its state and the operations and flags of the handler
// convention. `config` is read again before the summary note is opened, so the shell may
// give it as a getter over its reference.
export interface TreeSummaryHost {
  config: AppConfig | null;
  vaultPath: string | null;
  fileTree: VaultTreeNode[];
  refreshVaultTree: (vaultPath: string) => Promise<unknown>;
  openNote: (path: string, config: AppConfig) => Promise<void>;
  setError: (message: string | null) => void;
  setLoading: (loading: boolean) => void;
}

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

export function summaryTitleOf(relative: string): string {
  const name = relative.slice(relative.lastIndexOf("/") + 1);
  return name.replace(/\.md$/i, "");
}

/** The first free "{title}-摘要[-n].md" in the folder, against the tree's notes. */
export function summaryNotePath(folder: string, title: string, taken: ReadonlySet<string>): string {
  const base = `${title}-摘要`;
  const inFolder = (name: string) => (folder ? `${folder}/${name}.md` : `${name}.md`);
  let candidate = inFolder(base);
  for (let n = 1; taken.has(candidate); n += 1) candidate = inFolder(`${base}-${n}`);
  return candidate;
}

export async function summarizeNoteFromTree(
  host: TreeSummaryHost,
  path: string,
  relative: string,
  requests: AssistRequests = assistRequests,
): Promise<void> {
  const { config, vaultPath } = host;
  if (!config || !vaultPath) return;
  host.setError(null);
  let markdown: string;
  try {
    markdown = await readFile(path);
  } catch (reason) {
    host.setError(messageOf(reason));
    return;
  }
  const title = summaryTitleOf(relative);
  const folder = parentFolderOf(relative);
  const taken = new Set(collectTreeFiles(host.fileTree).map((file) => file.relative.replace(/\\/g, "/")));

  const saveSummary = async (text: string) => {
    host.setLoading(true);
    host.setError(null);
    try {
      const notePath = await createNote(vaultPath, summaryNotePath(folder, title, taken));
      await writeFile(notePath, text, vaultPath);
      await host.refreshVaultTree(vaultPath);
      await host.openNote(notePath, host.config ?? config);
    } catch (reason) {
      host.setError(messageOf(reason));
    } finally {
      host.setLoading(false);
    }
  };

  requests.trigger({
    action: "summarize",
    source: "context-menu",
    markdown,
    noteTitle: title,
    onExternalApply: (text) => void saveSummary(text),
  });
}

// Files handed over by the operating system (at launch or to the running program): imported
// into the vault and opened.
import type { AppConfig } from "../../native/types";
import { importExternalMarkdown, takeOpenedFiles } from "../../native/vaultCommands";
import type { ControllerCells } from "../state";
import type { Busy } from "./busy";
import type { OpenNote } from "./openNote";
import type { VaultTree } from "./vaultTree";

// How long the same handed-over file is ignored after its import ended.
export const OPENED_FILE_REPEAT_MS = 500;

export interface OpenedFileNeeds {
  busy: Busy;
  note: Pick<OpenNote, "saveIfDirty" | "openNote">;
  refreshVaultTree: VaultTree["refreshVaultTree"];
}

export function createOpenedFiles(c: ControllerCells, needs: OpenedFileNeeds) {
  const { busy, refreshVaultTree } = needs;
  const { saveIfDirty, openNote } = needs.note;
  let openingFileKey: string | null = null;

  async function importOpenedFile(source: string, cfg: AppConfig, vault: string) {
    await busy(async () => {
      await saveIfDirty();
      const imported = await importExternalMarkdown(vault, source);
      await refreshVaultTree(vault);
      await openNote(imported, cfg);
    });
  }

  async function handleOpenedFile(path: string) {
    const cfg = c.config.ref.current;
    const vault = c.vaultPath.ref.current;
    if (!path || !cfg || !vault) return;
    const key = path.trim().toLowerCase();
    if (openingFileKey === key) return;
    openingFileKey = key;
    try {
      // What the launch left behind is taken, so a later start-up cannot open it again.
      await takeOpenedFiles().catch(() => undefined);
      await importOpenedFile(path, cfg, vault);
    } finally {
      setTimeout(() => {
        if (openingFileKey === key) openingFileKey = null;
      }, OPENED_FILE_REPEAT_MS);
    }
  }

  return { importOpenedFile, handleOpenedFile };
}

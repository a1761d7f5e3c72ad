// The vault switch: a folder picked, everything of it read, then shown in one step.
import { openDialog } from "../../native/bridge";
import { ensureInbox, readNote, resolveVaultPath, saveConfig, withOpenedFile } from "../../native/vaultCommands";
import { messageOf } from "../paths";
import type { ControllerCells } from "../state";
import type { Busy } from "./busy";
import { EMPTY_CONFIG } from "./configRecord";
import { DISK_MESSAGES } from "./diskMessages";
import type { OpenNote } from "./openNote";
import { initialNoteIn, type VaultTree } from "./vaultTree";

export const VAULT_PICKER_TITLE = "选择笔记目录";

export interface VaultSwitchNeeds {
  busy: Busy;
  note: Pick<OpenNote, "saveIfDirty" | "showNote">;
  tree: Pick<VaultTree, "loadVaultTree" | "saveReconciledOrder">;
  // The open note's text kept beside it or for recovery, the user told where.
  keepUnsavedText: () => Promise<string | null>;
}

export function createVaultSwitch(c: ControllerCells, needs: VaultSwitchNeeds) {
  const { busy } = needs;
  const { saveIfDirty, showNote } = needs.note;
  const { loadVaultTree, saveReconciledOrder } = needs.tree;

  async function pickVaultFolder(): Promise<string | null> {
    const chosen = await openDialog({ directory: true, multiple: false, title: VAULT_PICKER_TITLE });
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  }

  async function keepTextOfGoneVault() {
    const kept = await needs.keepUnsavedText();
    if (kept === null) throw new Error(DISK_MESSAGES.vaultMissing);
    // Kept: leaving the vault loses nothing now (text typed since still holds the switch).
    c.savedContent.set(kept);
  }

  // Everything of the new vault is read before anything changes: a failing step leaves the
  // previous vault, tree and note as they were.
  async function switchVault(path: string) {
    const resolved = await resolveVaultPath(path);
    let loaded = await loadVaultTree(resolved);
    const base = c.config.ref.current ?? EMPTY_CONFIG;
    let note = initialNoteIn(loaded.files, base);
    if (note === null) {
      note = await ensureInbox(resolved);
      loaded = await loadVaultTree(resolved);
    }
    const opened = await readNote(note, resolved);
    await saveReconciledOrder(resolved, loaded);
    const next = withOpenedFile({ ...(c.config.ref.current ?? EMPTY_CONFIG), vault_path: resolved }, note);
    await saveConfig(next);
    // Text typed in the old note meanwhile is written into its own vault.
    await saveIfDirty();
    c.vaultPath.set(resolved);
    c.config.set(next);
    c.vaultOrder.set(loaded.reconciled);
    c.fileTree.set(loaded.tree);
    c.treeListed.set(true);
    showNote(note, opened.content, opened.content, opened.version);
  }

  // Works also when start-up failed before any configuration was known.
  async function handleChangeVault() {
    let chosen: string | null;
    try {
      chosen = await pickVaultFolder();
    } catch (reason) {
      c.error.set(messageOf(reason));
      return;
    }
    if (chosen === null) return;
    const folder = chosen;
    await busy(async () => {
      // A vault folder that is gone takes no text: it is kept for recovery, and the switch
      // goes on.
      if (c.diskState.ref.current === "vaultMissing") await keepTextOfGoneVault();
      await saveIfDirty();
      await switchVault(folder);
    });
  }

  return { pickVaultFolder, handleChangeVault };
}

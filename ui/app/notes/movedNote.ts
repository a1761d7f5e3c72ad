// The open note renamed or moved by another program within the vault: the page follows it
// (path, tree, recent files) instead of asking where its text should go.
import { findMovedNote } from "../../native/vaultCommands";
import { messageOf, vaultRelativeOf } from "../paths";
import type { ControllerCells } from "../state";
import { repointConfig } from "../treeMoves";
import type { UpdateConfig } from "./configRecord";
import type { VaultTree } from "./vaultTree";

export const movedNotice = (relative: string) => `笔记已被其他程序移到「${relative}」`;

export interface MovedNoteNeeds {
  updateConfig: UpdateConfig;
  refreshVaultTree: VaultTree["refreshVaultTree"];
}

export function createMovedNote(c: ControllerCells, needs: MovedNoteNeeds) {
  // Where the monitor last saw the open note go, for the next look.
  let movedTo: { from: string; to: string } | null = null;

  function noteMoveSeen(from: string, to: string) {
    movedTo = { from, to };
  }

  // True when the open note was found elsewhere in the vault and is now open there. The
  // monitor of the new path, watched from the path's change on, checks its version: a note
  // also changed meanwhile is reloaded or put to the user as any other change.
  async function followMovedNote(): Promise<boolean> {
    const path = c.activePath.ref.current;
    const version = c.noteVersion.ref.current;
    const vault = c.vaultPath.ref.current;
    if (!path || version === null || !vault) return false;
    const hint = movedTo?.from === path ? movedTo.to : null;
    const found = await findMovedNote(path, vault, version, hint).catch(() => null);
    if (!found || c.activePath.ref.current !== path || c.vaultPath.ref.current !== vault) return false;
    movedTo = null;
    c.activePath.set(found);
    c.diskState.set("ok");
    c.diskPrompt.set(null);
    c.banner.set({ kind: "success", message: movedNotice(vaultRelativeOf(found, vault)) });
    await needs.refreshVaultTree(vault).catch(() => undefined);
    const cfg = c.config.ref.current;
    if (cfg) {
      await needs
        .updateConfig((latest) => repointConfig(latest, new Map([[path, found]])), cfg)
        .catch((reason: unknown) => c.error.set(messageOf(reason)));
    }
    return true;
  }

  return { noteMoveSeen, followMovedNote };
}

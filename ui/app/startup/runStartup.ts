// The start-up applies its reads (startupReads.ts) as they come: the vault, then its tree
// and the last note together, in one render; the writes that only record what was found
// (the reconciled order, the opened note) follow.
import { saveConfig, sourceAhead, withOpenedFile } from "../../native/vaultCommands";
import type { UpdateConfig } from "../notes/configRecord";
import type { OpenNote } from "../notes/openNote";
import { initialNoteIn, treeOf, type VaultTree } from "../notes/vaultTree";
import { displayPathOf, messageOf } from "../paths";
import type { ControllerCells } from "../state";
import { failedOpeningMessage } from "./openingGuard";
import { startStartupReads, type StartupReads } from "./startupReads";

export interface StartupNeeds {
  updateConfig: UpdateConfig;
  note: Pick<OpenNote, "showNote" | "openNote">;
  tree: Pick<VaultTree, "showVaultTree" | "saveReconciledOrder" | "pickInitialNote">;
  checkDisk: () => Promise<void>;
  handleOpenedFile: (path: string) => Promise<void>;
}

export function createStartup(c: ControllerCells, needs: StartupNeeds) {
  const { updateConfig, checkDisk, handleOpenedFile } = needs;
  const { showNote, openNote } = needs.note;
  const { showVaultTree, saveReconciledOrder, pickInitialNote } = needs.tree;

  async function runStartup(reads: StartupReads = startStartupReads()) {
    c.isLoading.set(true);
    c.error.set(null);
    try {
      const cfg = await reads.config;
      await reads.vault;
      const launchFile = await reads.launchFile;
      const resolved = await reads.resolvedVault;
      c.vaultPath.set(resolved);
      const next = { ...cfg, vault_path: resolved };
      // Written only when the path changed: nothing waits for a write that changes nothing.
      const saved = resolved === cfg.vault_path ? null : saveConfig(next);
      saved?.catch(() => undefined);
      const { listing, order } = await reads.listing;
      await saved;
      c.config.set(next);
      const loaded = treeOf(listing, order);
      const showTree = () => showVaultTree(resolved, loaded);
      const saveOrder = () => saveReconciledOrder(resolved, loaded);
      const chosen = launchFile === null ? initialNoteIn(listing.files, next) : null;
      if (chosen !== null && chosen === reads.failedNote) {
        // The page comes back without the note that brought it down, and says which one.
        showTree();
        await saveOrder();
        c.error.set(failedOpeningMessage(displayPathOf(chosen, resolved)));
        c.editorReady.set(true);
        return;
      }
      const early = chosen !== null ? await reads.lastNote : null;
      if (chosen !== null && early !== null && early.path === chosen) {
        // As when the note is opened from the tree: the placeholder stays, with the reason.
        if ("failure" in early) {
          showTree();
          c.error.set(messageOf(early.failure));
          return;
        }
        // The tree, the note and the buttons ready show in one frame; the order's write, when
        // there is one, comes first, so that no move made in the tree meanwhile is undone by
        // it. A failed write is told once the note shows.
        const ordered = await saveOrder().then(
          () => null,
          (reason: unknown) => ({ reason }),
        );
        showTree();
        showNote(chosen, early.text, early.text, early.version ?? null);
        c.isLoading.set(false);
        if (sourceAhead(early.version)) void checkDisk();
        if (ordered) throw ordered.reason;
        await updateConfig((latest) => withOpenedFile(latest, chosen), next);
        return;
      }
      showTree();
      await saveOrder();
      if (launchFile !== null) {
        await handleOpenedFile(launchFile);
        return;
      }
      const note = await pickInitialNote(resolved, listing.files, next);
      await openNote(note, next);
    } catch (reason) {
      c.error.set(messageOf(reason));
      c.editorReady.set(true);
      // Failed before the vault was listed, the tree is empty and says so.
      c.treeListed.set(true);
    } finally {
      c.isLoading.set(false);
    }
  }

  return { runStartup };
}

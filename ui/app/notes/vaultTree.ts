// The vault's tree: listed with its stored order, shown, and the order that agrees with the
// listing written back when it differs.
import type { AppConfig, VaultFileEntry, VaultOrderMap } from "../../native/types";
import { ensureInbox, listVaultFiles, loadVaultOrder, saveVaultOrder } from "../../native/vaultCommands";
import { reconcileOrder } from "../../sidebar/order";
import { buildVaultTree } from "../../sidebar/tree";
import type { VaultTreeNode } from "../../sidebar/types";
import type { ControllerCells } from "../state";

export interface LoadedTree {
  files: VaultFileEntry[];
  tree: VaultTreeNode[];
  order: VaultOrderMap;
  reconciled: VaultOrderMap;
}

export function treeOf(listing: { files: VaultFileEntry[]; folders: string[] }, order: VaultOrderMap): LoadedTree {
  const tree = buildVaultTree(listing.files, listing.folders, order);
  return { files: listing.files, tree, order, reconciled: reconcileOrder(order, tree) };
}

const sameOrder = (a: VaultOrderMap, b: VaultOrderMap) => JSON.stringify(a) === JSON.stringify(b);

export function initialNoteIn(files: VaultFileEntry[], cfg: AppConfig): string | null {
  const last = cfg.last_opened_file;
  if (last && files.some((file) => file.path === last)) return last;
  return files.length > 0 ? files[0].path : null;
}

export type VaultTree = ReturnType<typeof createVaultTree>;

export function createVaultTree(c: ControllerCells) {
  async function loadVaultTree(vault: string): Promise<LoadedTree> {
    const listing = await listVaultFiles(vault);
    return treeOf(listing, await loadVaultOrder(vault));
  }

  // A listing of a vault that was switched away from meanwhile is not shown.
  function showVaultTree(vault: string, loaded: LoadedTree) {
    if (vault !== c.vaultPath.ref.current) return;
    c.vaultOrder.set(loaded.reconciled);
    c.fileTree.set(loaded.tree);
    c.treeListed.set(true);
  }

  async function saveReconciledOrder(vault: string, loaded: LoadedTree) {
    if (!sameOrder(loaded.reconciled, loaded.order)) await saveVaultOrder(vault, loaded.reconciled);
  }

  async function refreshVaultTree(vault: string): Promise<VaultFileEntry[]> {
    const loaded = await loadVaultTree(vault);
    showVaultTree(vault, loaded);
    await saveReconciledOrder(vault, loaded);
    return loaded.files;
  }

  async function pickInitialNote(vault: string, files: VaultFileEntry[], cfg: AppConfig): Promise<string> {
    const chosen = initialNoteIn(files, cfg);
    if (chosen !== null) return chosen;
    const inbox = await ensureInbox(vault);
    await refreshVaultTree(vault);
    return inbox;
  }

  return { loadVaultTree, showVaultTree, saveReconciledOrder, refreshVaultTree, pickInitialNote };
}

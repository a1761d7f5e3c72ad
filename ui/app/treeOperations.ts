// The tree operations behind the sidebar's requests: create, move, drop, delete and rename.
// Each follows the handler convention and reads the configuration, the vault and the order
// map through the cells after every awaited command. The open note follows a move or a new
// name the moment the command has answered, so that no save can recreate the old file.
import {
  createFolder,
  createNote,
  deleteNote,
  ensureInbox,
  listVaultFiles,
  moveNote,
  renameNote,
  saveVaultOrder,
} from "../native/vaultCommands";
import { openWithCaretAtEnd } from "../editor/createdNote";
import { applyTreeDrop } from "../sidebar/drop";
import { appendToOrder, reconcileOrder, removeFromOrder } from "../sidebar/order";
import { buildVaultTree, parentFolderOf } from "../sidebar/tree";
import type { TreeDragItem, TreeDropTarget, VaultOrderMap } from "../sidebar/types";
import type { NoteOperations } from "./noteOperations";
import { folderPathIn, lastSegmentOf, messageOf, notePathIn, stripMarkdownExtension, vaultRelativeOf } from "./paths";
import type { ControllerCells } from "./state";
import {
  deleteTargetOf,
  forgetDeleted,
  pathWithRelative,
  relativeAfterDrop,
  repointConfig,
  uniquePaths,
  withDroppedNote,
  type PathMoves,
} from "./treeMoves";

export type TreeOperations = ReturnType<typeof createTreeOperations>;

export function createTreeOperations(c: ControllerCells, notes: NoteOperations) {
  const vault = () => c.vaultPath.ref.current;
  const config = () => c.config.ref.current;
  const known = () => config() !== null && vault() !== "";

  // The open note takes its new path at once; the configuration follows.
  async function followMoves(moves: PathMoves) {
    const moved = moves.get(c.activePath.ref.current);
    if (moved !== undefined) c.activePath.set(moved);
    const cfg = config();
    if (cfg) await notes.updateConfig((latest) => repointConfig(latest, moves), cfg);
  }

  async function saveOrder(order: VaultOrderMap) {
    await saveVaultOrder(vault(), order);
    c.vaultOrder.set(order);
  }

  function placeOf(path: string) {
    const relative = vaultRelativeOf(path, vault());
    return { name: lastSegmentOf(relative), parent: parentFolderOf(relative) };
  }

  async function handleCreateNote(typedName: string) {
    if (!known()) return;
    const relative = notePathIn(c.newNoteTarget.ref.current.folderPath, typedName);
    if (!relative) return;
    await notes.busy(async () => {
      const path = await createNote(vault(), relative);
      await notes.refreshVaultTree(vault());
      openWithCaretAtEnd(path);
      await notes.openNote(path, config()!);
    });
  }

  async function handleCreateFolder(typedName: string) {
    if (!vault()) return;
    const relative = folderPathIn(c.newFolderTarget.ref.current.parentPath, typedName);
    if (!relative) return;
    await notes.busy(async () => {
      await createFolder(vault(), relative);
      await notes.refreshVaultTree(vault());
    });
  }

  async function handleMoveNote(path: string, target: string) {
    if (!known()) return;
    await notes.busy(async () => {
      await notes.saveIfDirty();
      const { name, parent } = placeOf(path);
      const moved = await moveNote(vault(), path, target);
      const wasOpen = c.activePath.ref.current === path;
      await followMoves(new Map([[path, moved]]));
      await saveOrder(appendToOrder(removeFromOrder(c.vaultOrder.ref.current, parent, name), target, name));
      await notes.refreshVaultTree(vault());
      if (wasOpen && c.activePath.ref.current === moved) await notes.openNote(moved, config()!);
    });
  }

  // Stops at the first note that fails; what moved before it is shown as it is on disk.
  async function handleBulkMove(paths: string[], target: string) {
    if (!known() || paths.length === 0) return;
    await notes.busy(async () => {
      await notes.saveIfDirty();
      const moves = new Map<string, string>();
      let order = c.vaultOrder.ref.current;
      let openMovedTo: string | null = null;
      let failure: { reason: unknown } | null = null;
      for (const path of paths) {
        const { name, parent } = placeOf(path);
        try {
          const moved = await moveNote(vault(), path, target);
          moves.set(path, moved);
          if (c.activePath.ref.current === path) {
            c.activePath.set(moved);
            openMovedTo = moved;
          }
          order = appendToOrder(removeFromOrder(order, parent, name), target, name);
        } catch (reason) {
          failure = { reason };
          break;
        }
      }
      if (moves.size === 0 && failure) throw failure.reason;
      try {
        await followMoves(moves);
        await saveOrder(order);
        await notes.refreshVaultTree(vault());
        if (openMovedTo !== null && c.activePath.ref.current === openMovedTo) {
          await notes.openNote(openMovedTo, config()!);
        }
      } finally {
        // The first failure is the one the error line shows.
        if (failure) throw failure.reason;
      }
    });
  }

  async function handleTreeDrop(item: TreeDragItem, target: TreeDropTarget) {
    if (!known()) return;
    await notes.busy(async () => {
      try {
        await notes.saveIfDirty();
        const openPath = c.activePath.ref.current;
        const openRelative = vaultRelativeOf(openPath, vault());
        const order = await applyTreeDrop({
          vaultPath: vault(),
          drag: item,
          drop: target,
          order: c.vaultOrder.ref.current,
        });
        const followRelative = relativeAfterDrop(item, target, openRelative, openPath);
        const followed =
          followRelative !== null && c.activePath.ref.current === openPath
            ? pathWithRelative(openPath, openRelative, followRelative)
            : null;
        if (followed !== null) c.activePath.set(followed);
        await saveVaultOrder(vault(), order);
        const listing = await listVaultFiles(vault());
        const tree = buildVaultTree(listing.files, listing.folders, order);
        c.vaultOrder.set(reconcileOrder(order, tree));
        c.fileTree.set(tree);
        if (followed === null || c.activePath.ref.current !== followed) return;
        // The listing names the note's path as the back end spells it.
        const entry = listing.files.find((file) => file.relative === followRelative);
        if (!entry) return;
        c.activePath.set(entry.path);
        const cfg = config();
        if (cfg) await notes.updateConfig((latest) => withDroppedNote(latest, openPath, entry.path), cfg);
        if (c.activePath.ref.current === entry.path) notes.rebuildEditor();
      } catch (reason) {
        c.error.set(messageOf(reason));
        await notes.refreshVaultTree(vault()).catch(() => undefined);
      }
    });
  }

  function requestDeleteNotes(paths: string[]) {
    const target = deleteTargetOf(paths);
    if (target) c.deleteTarget.set(target);
  }

  async function handleDeleteNotes(paths: string[]) {
    const unique = uniquePaths(paths);
    if (!known() || unique.length === 0) return;
    await notes.busy(async () => {
      if (unique.includes(c.activePath.ref.current)) await notes.saveIfDirty();
      const deleted = new Set<string>();
      let openDeleted = false;
      let failure: { reason: unknown } | null = null;
      for (const path of unique) {
        try {
          await deleteNote(vault(), path);
        } catch (reason) {
          failure = { reason };
          break;
        }
        deleted.add(path);
        if (c.activePath.ref.current === path) {
          // Closed at once: no later save may bring it back.
          notes.closeNote();
          openDeleted = true;
        }
      }
      if (deleted.size === 0 && failure) throw failure.reason;
      try {
        const files = await notes.refreshVaultTree(vault());
        const cfg = config();
        if (cfg) await notes.updateConfig((latest) => forgetDeleted(latest, deleted), cfg);
        if (openDeleted && c.activePath.ref.current === "") {
          if (files.length > 0) {
            await notes.openNote(files[0].path, config()!);
          } else {
            const inbox = await ensureInbox(vault());
            await notes.refreshVaultTree(vault());
            await notes.openNote(inbox, config()!);
          }
        }
      } finally {
        if (failure) throw failure.reason;
      }
    });
  }

  async function handleRenameNote(path: string, typedName: string) {
    if (!known()) return;
    const base = stripMarkdownExtension(typedName);
    if (!base) return;
    await notes.busy(async () => {
      await notes.saveIfDirty();
      const renamed = await renameNote(vault(), path, `${base}.md`);
      const wasOpen = c.activePath.ref.current === path;
      await followMoves(new Map([[path, renamed]]));
      await notes.refreshVaultTree(vault());
      if (wasOpen && c.activePath.ref.current === renamed) await notes.openNote(renamed, config()!);
    });
  }

  return {
    handleCreateNote,
    handleCreateFolder,
    handleMoveNote,
    handleBulkMove,
    handleTreeDrop,
    requestDeleteNotes,
    handleDeleteNotes,
    handleRenameNote,
  };
}

// One drag-and-drop in the tree: the move on disk when the parent changes, then the new
// order map. The caller's map is returned anew only on success.
import { moveFolder, moveNote } from "../native/vaultCommands";
import { appendToOrder, copyOrder, insertIntoOrder, orderListOf, removeFromOrder, renameOrderKeys } from "./order";
import type { TreeDragItem, TreeDropTarget, VaultOrderMap } from "./types";

export const DROP_INTO_SELF_ERROR = "不能将分类移动到自身或其子目录内";
export const INVALID_NOTE_PATH_ERROR = "笔记路径无效";

export function isDropIntoSelf(item: TreeDragItem, target: TreeDropTarget): boolean {
  return (
    item.kind === "folder" &&
    target.type === "into-folder" &&
    (target.folderRelative === item.relative || target.folderRelative.startsWith(`${item.relative}/`))
  );
}

export function dropParentKey(target: TreeDropTarget): string {
  switch (target.type) {
    case "into-folder":
      return target.folderRelative;
    case "to-root-end":
      return "";
    case "reorder":
      return target.parentKey;
  }
}

// The folder the item moves to on disk, or null when it stays where it is.
export function moveTargetParent(item: TreeDragItem, target: TreeDropTarget): string | null {
  if (target.type === "reorder" && target.parentKey === item.parentKey) return null;
  const parent = dropParentKey(target);
  return parent === item.parentKey ? null : parent;
}

export interface TreeDropRequest {
  vaultPath: string;
  drag: TreeDragItem;
  drop: TreeDropTarget;
  order: VaultOrderMap;
}

export async function applyTreeDrop({ vaultPath, drag, drop, order }: TreeDropRequest): Promise<VaultOrderMap> {
  if (isDropIntoSelf(drag, drop)) throw new Error(DROP_INTO_SELF_ERROR);
  let working = copyOrder(order);
  const targetKey = dropParentKey(drop);
  const targetIndex = drop.type === "reorder" ? drop.index : -1;

  const moveTarget = moveTargetParent(drag, drop);
  if (moveTarget !== null) {
    if (drag.kind === "file") {
      if (!drag.path) throw new Error(INVALID_NOTE_PATH_ERROR);
      await moveNote(vaultPath, drag.path, moveTarget);
    } else {
      await moveFolder(vaultPath, drag.relative, moveTarget);
      const moved = moveTarget === "" ? drag.name : `${moveTarget}/${drag.name}`;
      working = renameOrderKeys(working, drag.relative, moved);
    }
  }

  const oldIndex = orderListOf(order, drag.parentKey)?.indexOf(drag.name) ?? -1;
  working = removeFromOrder(working, drag.parentKey, drag.name);

  if (targetIndex < 0) return appendToOrder(working, targetKey, drag.name);
  // The target index counts the displayed list with the item still in it.
  const movesDownInPlace =
    moveTarget === null && targetKey === drag.parentKey && oldIndex >= 0 && oldIndex < targetIndex;
  return insertIntoOrder(working, targetKey, drag.name, movesDownInPlace ? targetIndex - 1 : targetIndex);
}

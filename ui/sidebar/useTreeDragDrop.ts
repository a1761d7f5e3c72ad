// Dragging notes and folders by their handles. Pointer events only: files dragged in from the
// desktop reach the page as the native side's drag events, so the two never meet.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { dropTargetOf, hintForRow, type TreeDropHint } from "./treeView";
import type { TreeDragItem, TreeDropTarget } from "./types";

export interface DragGhost {
  x: number;
  y: number;
  label: string;
}

export interface TreeDragDropOptions {
  // The list key and place of a row; the virtual list answers for rows it does not render.
  rowOf?: (relative: string) => { parentKey: string; index: number } | null;
}

function rowOfFromDom(relative: string): { parentKey: string; index: number } | null {
  for (const row of document.querySelectorAll<HTMLElement>("[data-tree-row]")) {
    if (row.dataset.treeRelative !== relative) continue;
    return { parentKey: row.dataset.treeParent ?? "", index: Number(row.dataset.treeIndex ?? "0") };
  }
  return null;
}

export function hitTest(x: number, y: number, dragging: TreeDragItem): TreeDropHint | null {
  const element = document.elementFromPoint(x, y);
  if (!element) return null;
  if (element.closest("[data-tree-root-drop]")) return { kind: "root" };
  const row = element.closest<HTMLElement>("[data-tree-row]");
  if (!row) return null;
  const relative = row.dataset.treeRelative ?? "";
  if (relative === dragging.relative) return null;
  const box = row.getBoundingClientRect();
  const kind = row.dataset.treeKind === "folder" ? "folder" : "file";
  return hintForRow(kind, relative, y - box.top, box.height);
}

export function useTreeDragDrop(
  onDrop: (item: TreeDragItem, target: TreeDropTarget) => void,
  options: TreeDragDropOptions = {},
) {
  const [dragging, setDragging] = useState<TreeDragItem | null>(null);
  const [dropHint, setDropHint] = useState<TreeDropHint | null>(null);
  const [ghost, setGhost] = useState<DragGhost | null>(null);
  const draggingRef = useRef<TreeDragItem | null>(null);
  const hintRef = useRef<TreeDropHint | null>(null);
  const onDropRef = useRef(onDrop);
  onDropRef.current = onDrop;
  const optionsRef = useRef(options);
  optionsRef.current = options;

  const startDrag = useCallback((item: TreeDragItem, event: ReactPointerEvent<Element>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // a pointer that is already gone cannot be captured; the window listeners still see it
    }
    draggingRef.current = item;
    hintRef.current = null;
    setDragging(item);
    setDropHint(null);
    setGhost({ x: event.clientX, y: event.clientY, label: item.name });
  }, []);

  useEffect(() => {
    if (!dragging) return;
    const onMove = (event: PointerEvent) => {
      const item = draggingRef.current;
      if (!item) return;
      setGhost({ x: event.clientX, y: event.clientY, label: item.name });
      const hint = hitTest(event.clientX, event.clientY, item);
      hintRef.current = hint;
      setDropHint(hint);
    };
    const onEnd = (event: PointerEvent) => {
      const item = draggingRef.current;
      if (!item) return;
      const hint = hintRef.current ?? hitTest(event.clientX, event.clientY, item);
      const rowOf = optionsRef.current.rowOf ?? rowOfFromDom;
      const target = hint ? dropTargetOf(hint, rowOf) : null;
      draggingRef.current = null;
      hintRef.current = null;
      setDragging(null);
      setDropHint(null);
      setGhost(null);
      if (target) onDropRef.current(item, target);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onEnd);
    window.addEventListener("pointercancel", onEnd);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onEnd);
      window.removeEventListener("pointercancel", onEnd);
    };
  }, [dragging]);

  return { dragging, dropHint, ghost, startDrag };
}

// Pure helpers of the tree view: the flat list of visible rows the virtual list draws, note
// counts, the hit test's drop hint, the marquee's geometry and the menus' placement.
import { parentFolderOf } from "./tree";
import type { FolderOption, TreeDropTarget, VaultTreeNode } from "./types";

export const ROW_HEIGHT = 32;
export const MARQUEE_THRESHOLD = 4;
// A folder row's middle band, strictly between these fractions of its height, means "into".
export const INTO_BAND_TOP = 0.28;
export const INTO_BAND_BOTTOM = 0.72;
export const MENU_MARGIN = 10;
export const ROOT_LABEL = "根目录";

export type TreeDropHint =
  | { kind: "root" }
  | { kind: "folder"; relative: string }
  | { kind: "line"; relative: string; position: "before" | "after" };

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// One row of the virtual list: a node with the list that holds it and its place there.
export interface TreeRow {
  node: VaultTreeNode;
  parentKey: string;
  index: number;
  depth: number;
  isFolder: boolean;
  expanded: boolean;
}

// The rows an expanded-by-default tree shows, depth first, without walking collapsed folders.
// A large vault has tens of thousands of rows and only a few dozen are drawn, so the list
// keeps one node and three small numbers per row and makes `TreeRow` records on request.
export interface VisibleRows {
  readonly length: number;
  nodeAt(at: number): VaultTreeNode;
  rowAt(at: number): TreeRow;
  // The row showing the node with this relative path, or -1.
  indexOf(relative: string): number;
}

export function visibleRows(nodes: VaultTreeNode[], collapsed: ReadonlySet<string>): VisibleRows {
  const rowNodes: VaultTreeNode[] = [];
  // Per row, three numbers: the row of its folder (-1 at the root), its place in that folder
  // and its depth. A typed array keeps them out of the garbage collector's way.
  let facts = new Int32Array(3 * 1024);
  const isOpen = (node: VaultTreeNode) =>
    node.path === undefined && node.children.length > 0 && !collapsed.has(node.relative);
  // An explicit stack keeps deep trees off the call stack.
  const stack: { list: VaultTreeNode[]; at: number; parent: number; depth: number }[] = [
    { list: nodes, at: 0, parent: -1, depth: 0 },
  ];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    if (top.at >= top.list.length) {
      stack.pop();
      continue;
    }
    const index = top.at++;
    const node = top.list[index];
    const row = rowNodes.length;
    rowNodes.push(node);
    if (3 * row + 3 > facts.length) {
      const grown = new Int32Array(facts.length * 2);
      grown.set(facts);
      facts = grown;
    }
    facts[3 * row] = top.parent;
    facts[3 * row + 1] = index;
    facts[3 * row + 2] = top.depth;
    if (isOpen(node)) stack.push({ list: node.children, at: 0, parent: row, depth: top.depth + 1 });
  }
  return {
    length: rowNodes.length,
    nodeAt: (at) => rowNodes[at],
    rowAt: (at) => {
      const node = rowNodes[at];
      const parent = facts[3 * at];
      return {
        node,
        parentKey: parent < 0 ? "" : rowNodes[parent].relative,
        index: facts[3 * at + 1],
        depth: facts[3 * at + 2],
        isFolder: node.path === undefined,
        expanded: isOpen(node),
      };
    },
    indexOf: (relative) => rowNodes.findIndex((node) => node.relative === relative),
  };
}

// Note counts of folders, worked out when a folder row is first drawn and kept per node (a
// new tree brings new nodes). Counting a folder counts its sub-folders on the way.
export function noteCounter(): (node: VaultTreeNode) => number {
  const known = new WeakMap<VaultTreeNode, number>();
  return (top) => {
    const cached = known.get(top);
    if (cached !== undefined) return cached;
    // Post-order without recursion: a folder is summed once all its sub-folders are known.
    const stack: { node: VaultTreeNode; done: boolean }[] = [{ node: top, done: false }];
    while (stack.length > 0) {
      const entry = stack[stack.length - 1];
      if (known.has(entry.node)) {
        stack.pop();
        continue;
      }
      if (!entry.done) {
        entry.done = true;
        for (const child of entry.node.children) {
          if (child.path === undefined && !known.has(child)) stack.push({ node: child, done: false });
        }
        continue;
      }
      stack.pop();
      let count = 0;
      for (const child of entry.node.children) count += child.path !== undefined ? 1 : (known.get(child) ?? 0);
      known.set(entry.node, count);
    }
    return known.get(top) ?? 0;
  };
}

export function splitNoteName(name: string): { base: string; ext: string } {
  if (name.length >= 3 && name.slice(-3).toLowerCase() === ".md") {
    return { base: name.slice(0, -3), ext: ".md" };
  }
  return { base: name, ext: "" };
}

export function folderOptionLabel(option: FolderOption): string {
  return option.relative === "" ? ROOT_LABEL : option.label;
}

export function rectsIntersect(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The marquee's rectangle between its origin and the pointer.
export function marqueeRect(originX: number, originY: number, x: number, y: number): Rect {
  return {
    x: Math.min(originX, x),
    y: Math.min(originY, y),
    width: Math.abs(x - originX),
    height: Math.abs(y - originY),
  };
}

export function passesMarqueeThreshold(originX: number, originY: number, x: number, y: number): boolean {
  return Math.hypot(x - originX, y - originY) >= MARQUEE_THRESHOLD;
}

// The indices of the rows of a list of fixed-height rows that a rectangle overlaps; `listTop`
// and the horizontal extent are the list's box in window coordinates.
export function rowsInRect(
  rect: Rect,
  list: { left: number; top: number; width: number },
  rowCount: number,
  rowHeight = ROW_HEIGHT,
): [number, number] | null {
  const listBox = { x: list.left, y: list.top, width: list.width, height: rowCount * rowHeight };
  if (rowCount === 0 || !rectsIntersect(rect, listBox)) return null;
  const first = Math.max(0, Math.floor((rect.y - list.top) / rowHeight));
  const last = Math.min(rowCount - 1, Math.ceil((rect.y + rect.height - list.top) / rowHeight) - 1);
  return first <= last ? [first, last] : null;
}

// The hit test's verdict for a pointer `offsetY` px below the top of a row `height` px high.
export function hintForRow(kind: "folder" | "file", relative: string, offsetY: number, height: number): TreeDropHint {
  const r = offsetY / Math.max(height, 1);
  if (kind === "folder" && r > INTO_BAND_TOP && r < INTO_BAND_BOTTOM) return { kind: "folder", relative };
  return { kind: "line", relative, position: r < 0.5 ? "before" : "after" };
}

export function dropTargetOf(
  hint: TreeDropHint,
  rowOf: (relative: string) => { parentKey: string; index: number } | null,
): TreeDropTarget | null {
  if (hint.kind === "root") return { type: "to-root-end" };
  if (hint.kind === "folder") return { type: "into-folder", folderRelative: hint.relative };
  const row = rowOf(hint.relative);
  if (!row) return null;
  return { type: "reorder", parentKey: row.parentKey, index: row.index + (hint.position === "after" ? 1 : 0) };
}

export function dropHintClass(hint: TreeDropHint | null, relative: string): string {
  if (!hint || hint.kind === "root" || hint.relative !== relative) return "";
  if (hint.kind === "folder") return "drop-into";
  return hint.position === "before" ? "drop-before" : "drop-after";
}

// A menu at the pointer, moved back inside the window with a 10 px margin.
export function clampMenuPosition(
  x: number,
  y: number,
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  let left = x;
  let top = y;
  if (left + width > windowWidth - MENU_MARGIN) left = windowWidth - MENU_MARGIN - width;
  if (top + height > windowHeight - MENU_MARGIN) top = windowHeight - MENU_MARGIN - height;
  return { left: Math.max(MENU_MARGIN, left), top: Math.max(MENU_MARGIN, top) };
}

// Where a note can be moved through its menu: the root unless it is there already, then
// every folder except its own.
export function moveTargetsFor(fileRelative: string, folders: FolderOption[]): FolderOption[] {
  const own = parentFolderOf(fileRelative);
  const targets: FolderOption[] = [];
  if (own !== "") targets.push({ relative: "", label: ROOT_LABEL, depth: 0 });
  for (const folder of folders) if (folder.relative !== own) targets.push(folder);
  return targets;
}

export function locationText(folderRelative: string): string {
  return `位于 ${folderRelative === "" ? ROOT_LABEL : folderRelative}`;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return target.closest("input, textarea, select, [contenteditable='true']") !== null;
}

// The notes between two rows of the list, both included, in display order.
export function notesBetween(notePaths: string[], from: string, to: string): string[] {
  const a = notePaths.indexOf(from);
  const b = notePaths.indexOf(to);
  if (b < 0) return [];
  if (a < 0) return [to];
  return a <= b ? notePaths.slice(a, b + 1) : notePaths.slice(b, a + 1);
}

import type { EditorView } from "@tiptap/pm/view";
import { firstNotBefore } from "./search";

// Finds the editor's top-level blocks that are on or near the screen, for work done only
// when a block can be seen (typesetting a formula, colouring code). An observer per element
// costs every frame for each of thousands of pending formulas; the blocks are in document
// order instead, so a binary search over their boxes finds the visible run at each scroll.

export const NEAR_VIEWPORT_PX = 800;

type Consumer = (blocks: Element[]) => boolean | void;

interface Watch {
  consumers: Set<Consumer>;
  frame: number;
  rounds: number;
}

const watches = new Map<HTMLElement, Watch>();
let listening = false;

function scheduleAll(): void {
  for (const root of watches.keys()) schedule(root);
}

function listen(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  // Scroll events do not bubble; a capturing listener sees the pane's.
  document.addEventListener("scroll", scheduleAll, { capture: true, passive: true });
  window.addEventListener("resize", scheduleAll, { passive: true });
}

function unlisten(): void {
  if (!listening || watches.size) return;
  listening = false;
  document.removeEventListener("scroll", scheduleAll, { capture: true });
  window.removeEventListener("resize", scheduleAll);
}

/**
 * Whether the page has moved the caret and the editor has not read it yet (it does on the
 * page's next selection event). A transaction dispatched before then puts the caret back
 * where the editor last had it: a key that moves the caret (Ctrl+End) would be undone.
 */
export function caretUnread(view: EditorView): boolean {
  const selection = view.dom.ownerDocument.getSelection();
  if (!selection?.focusNode || !view.dom.contains(selection.focusNode)) return false;
  try {
    return view.posAtDOM(selection.focusNode, selection.focusOffset) !== view.state.selection.head;
  } catch {
    return false;
  }
}

/**
 * The elements of a root that take part in its layout, in order, where not all of its
 * children do (a long note's blocks stand in folded, see standIns.ts).
 */
export const shownBlocks = new WeakMap<HTMLElement, readonly Element[]>();

/** The top-level blocks of `root` within the viewport and its margin, in order. */
export function blocksNearViewport(root: HTMLElement, margin = NEAR_VIEWPORT_PX): Element[] {
  const blocks = shownBlocks.get(root) ?? root.children;
  const top = -margin;
  const bottom = (window.innerHeight || document.documentElement.clientHeight) + margin;
  const low = firstNotBefore(0, blocks.length, (i) => blocks[i].getBoundingClientRect().bottom < top);
  const found: Element[] = [];
  for (let i = low; i < blocks.length; i++) {
    const box = blocks[i].getBoundingClientRect();
    if (box.top > bottom) break;
    found.push(blocks[i]);
  }
  return found;
}

function run(root: HTMLElement): void {
  const watch = watches.get(root);
  if (!watch) return;
  watch.frame = 0;
  // An editor is built before it joins the page: look again once it may have.
  if (!root.isConnected) return schedule(root);
  const blocks = blocksNearViewport(root);
  let changed = false;
  for (const consume of [...watch.consumers]) if (consume(blocks)) changed = true;
  // What was just drawn may change the blocks' heights and bring others near: look again,
  // a few frames at most.
  if (changed && watch.rounds++ < 4) schedule(root);
  else watch.rounds = 0;
}

/** Looks for the blocks near the viewport at the next frame. */
export function schedule(root: HTMLElement): void {
  const watch = watches.get(root);
  if (!watch || watch.frame) return;
  watch.frame = requestAnimationFrame(() => run(root));
}

/**
 * Calls `consume` with the blocks near the viewport at every scroll and whenever
 * `schedule(root)` is called. `consume` returns true when it drew something.
 */
export function watchNearViewport(root: HTMLElement, consume: Consumer): () => void {
  let watch = watches.get(root);
  if (!watch) {
    watch = { consumers: new Set(), frame: 0, rounds: 0 };
    watches.set(root, watch);
  }
  watch.consumers.add(consume);
  listen();
  schedule(root);
  return () => {
    const current = watches.get(root);
    if (!current) return;
    current.consumers.delete(consume);
    if (current.consumers.size) return;
    if (current.frame) cancelAnimationFrame(current.frame);
    watches.delete(root);
    unlisten();
  };
}

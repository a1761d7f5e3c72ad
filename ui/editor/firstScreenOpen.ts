import type { Editor } from "@tiptap/core";
import { Fragment, Node as PMNode } from "@tiptap/pm/model";
import { skipTrailingNodeMeta } from "@tiptap/extensions";
import { markdownStorage } from "./markdown/noteMarkdown";

// A long note opens with its first screen: the view is made with the note's first top-level
// blocks only, and the others are appended after the first frame, a slice per frame. Making
// the DOM of thousands of blocks and laying them out held the first frame of a megabyte note
// back by seconds. The blocks come from the note read whole, so the document is the same as
// a whole open at every moment. While blocks are still to come, anything that reads the
// note's Markdown (the change reports, the bridge) appends them all at once first.

/** Blocks shown at once: at least this much text (positions), or this many blocks. */
export const FIRST_SCREEN_SIZE = 12_000;
export const FIRST_SCREEN_BLOCKS = 150;
/** Notes up to this size (positions) open whole. */
export const SLICED_OPEN_SIZE = 20_000;
// Each slice is sized to take about this long, but the note comes in at most this many
// slices: every transaction on a long note also costs a layout of it, whatever its size.
const SLICE_MS = 30;
const MAX_SLICES = 10;
const MIN_SLICE_SIZE = 4_000;
// A hidden window draws no frames: a slice also runs after this long without one.
const FRAMELESS_SLICE_MS = 1_000;

/** Marks the transactions that append a note's blocks. */
export const SLICED_OPEN_META = "slicedOpen";

export interface SlicedOpen {
  /** The whole note, as read. */
  readonly whole: PMNode;
  /** Whether blocks are still to be appended. */
  readonly pending: boolean;
  /** Starts appending after the first frame; `done` runs once all blocks are in. */
  start(done: () => void): void;
  /** Appends every block still to come, now. */
  finish(): void;
  /** Drops the blocks still to come (the editor goes away). */
  cancel(): void;
}

const opens = new WeakMap<Editor, SlicedOpen>();

/**
 * Whether a cut may follow the block: only after a paragraph, the block the editor appends
 * after a note that ends otherwise. A shown part ending in anything else would get one on
 * the first transaction, and every later block would come after it.
 */
function cutsAfter(node: PMNode): boolean {
  return node.type === node.type.schema.topNodeType.contentMatch.defaultType;
}

/** Index after the last block of a part starting at `from` of at least `size`, or null. */
function partEnd(doc: PMNode, from: number, size: number, blocks = Infinity): number | null {
  let taken = 0;
  for (let index = from; index < doc.childCount; index++) {
    const node = doc.child(index);
    taken += node.nodeSize;
    if ((taken >= size || index - from + 1 >= blocks) && cutsAfter(node)) return index + 1;
  }
  return null;
}

/**
 * Called once the markdown extension has read the note (the editor's `onBeforeCreate`):
 * for a long note of many blocks, the editor's content becomes its first screen and the
 * rest waits in the returned object. Null when the note opens whole.
 */
export function cutToFirstScreen(editor: Editor): SlicedOpen | null {
  const whole: unknown = editor.options.content;
  if (!(whole instanceof PMNode) || whole.content.size <= SLICED_OPEN_SIZE) return null;
  const shown = partEnd(whole, 0, FIRST_SCREEN_SIZE, FIRST_SCREEN_BLOCKS);
  if (shown === null || shown >= whole.childCount) return null;
  const head: PMNode[] = [];
  for (let index = 0; index < shown; index++) head.push(whole.child(index));
  // The editor takes a document node as it is.
  editor.options.content = whole.copy(Fragment.fromArray(head)) as unknown as typeof editor.options.content;
  return slicedOpen(editor, whole, shown);
}

function slicedOpen(editor: Editor, whole: PMNode, shown: number): SlicedOpen {
  let next = shown;
  let restSize = 0;
  for (let index = shown; index < whole.childCount; index++) restSize += whole.child(index).nodeSize;
  const leastSlice = Math.max(MIN_SLICE_SIZE, Math.ceil(restSize / MAX_SLICES));
  let sliceSize = leastSlice;
  let onDone: (() => void) | null = null;
  let unschedule: (() => void) | null = null;

  const append = (end: number) => {
    const nodes: PMNode[] = [];
    for (let index = next; index < end; index++) nodes.push(whole.child(index));
    next = end;
    const { state } = editor.view;
    const tr = state.tr.insert(state.doc.content.size, nodes);
    // Reading the note: not an edit (no report, no undo step), no links made of bare
    // addresses, no paragraph added after a part.
    tr.setMeta(SLICED_OPEN_META, true)
      .setMeta("addToHistory", false)
      .setMeta("preventUpdate", true)
      .setMeta("preventAutolink", true)
      .setMeta(skipTrailingNodeMeta, true);
    editor.view.dispatch(tr);
    if (next >= whole.childCount) complete();
  };

  const complete = () => {
    unschedule?.();
    unschedule = null;
    const done = onDone;
    onDone = null;
    done?.();
  };

  const slice = () => {
    unschedule = null;
    if (editor.isDestroyed || next >= whole.childCount) return;
    const started = performance.now();
    append(partEnd(whole, next, sliceSize) ?? whole.childCount);
    const spent = Math.max(performance.now() - started, 1);
    sliceSize = Math.max(leastSlice, Math.round(sliceSize * Math.min(2, SLICE_MS / spent)));
    if (next < whole.childCount) unschedule = afterFrame(slice);
  };

  const open: SlicedOpen = {
    whole,
    get pending() {
      return next < whole.childCount && !editor.isDestroyed;
    },
    start(done) {
      onDone = done;
      unschedule = afterFrame(slice);
    },
    finish() {
      if (open.pending) append(whole.childCount);
    },
    cancel() {
      unschedule?.();
      unschedule = null;
      onDone = null;
      next = whole.childCount;
    },
  };
  opens.set(editor, open);
  // Every reading of the note's Markdown sees all of it.
  const storage = markdownStorage(editor);
  const write = storage.getMarkdown;
  storage.getMarkdown = () => {
    open.finish();
    return write();
  };
  return open;
}

/** Runs `run` in a task after the next frame (or after a while without frames). */
function afterFrame(run: () => void): () => void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    clear();
    run();
  };
  const timer = setTimeout(once, FRAMELESS_SLICE_MS);
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(() => setTimeout(once, 0)) : null;
  const clear = () => {
    ran = true;
    clearTimeout(timer);
    if (frame !== null) cancelAnimationFrame(frame);
  };
  return clear;
}

/** Appends the blocks of the editor's note still to come, if any: before the whole note is read or changed. */
export function finishOpening(editor: Editor): void {
  opens.get(editor)?.finish();
}

/** Whether the editor's note still has blocks to come. */
export function isOpening(editor: Editor): boolean {
  return opens.get(editor)?.pending ?? false;
}

import type { Editor } from "@tiptap/core";
import { Node as PMNode, type Schema } from "@tiptap/pm/model";
import { skipTrailingNodeMeta } from "@tiptap/extensions";
import { markdownStorage } from "../markdown/noteMarkdown";
import type { NoteParts } from "../markdown/tokenReader";
import { afterNextFrame } from "./frames";
import { hasLongNoteSize, READ_IN_PARTS_LENGTH } from "./limits";

// A long note opens with its first screen: the view is made with the note's first top-level
// blocks only, and the others are read and appended after the first frame, a slice per
// frame. Reading a megabyte note whole, making the DOM of its thousands of blocks and laying
// them out held its first frame back by seconds. The parts of a note read one after another
// are the note read whole, so the document is the same as a whole open at every moment.
// While blocks are still to come, anything that reads the note's Markdown (the change
// reports, the bridge) has them all put in at once first.

/** Blocks shown at once: at least this much text (positions), or this many blocks. */
export const FIRST_SCREEN_SIZE = 5_000;
export const FIRST_SCREEN_BLOCKS = 60;
// Each slice is sized to take about this long, but the note comes in at most this many
// slices: every transaction on a long note also costs a layout of it, whatever its size.
const SLICE_MS = 30;
const MAX_SLICES = 10;
const MIN_SLICE_SIZE = 4_000;
// A hidden window draws no frames: there a slice runs after this long without one.
const FRAMELESS_SLICE_MS = 1_000;

/** Marks the transactions that append a note's blocks. */
const SLICED_OPEN_META = "slicedOpen";

export interface SlicedOpen {
  /** The whole note, as read (the rest is read now if need be; nothing is appended). */
  whole(): PMNode;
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

/** The note's blocks still to be shown: those read and those still to read. */
class Blocks {
  private queue: PMNode[] = [];
  private readonly all: PMNode[] = [];
  private whole: PMNode | null = null;

  constructor(
    private readonly schema: Schema,
    private parts: NoteParts | null,
    read: readonly PMNode[] = [],
  ) {
    this.add(read);
  }

  get left(): boolean {
    return this.queue.length > 0 || this.parts !== null;
  }

  private add(nodes: readonly PMNode[]) {
    for (const node of nodes) {
      this.queue.push(node);
      this.all.push(node);
    }
  }

  private readMore(size?: number): boolean {
    const nodes = this.parts?.next(size) ?? null;
    if (nodes === null || size === undefined) this.parts = null;
    if (nodes) this.add(nodes);
    return nodes !== null;
  }

  /** The next blocks, at least `size` positions or `count` blocks, ending where a cut may; all that is left at most. */
  take(size: number, count = Infinity): PMNode[] {
    let taken = 0;
    for (let index = 0; ; index++) {
      while (index >= this.queue.length)
        if (!this.readMore(Math.max(size - taken, MIN_SLICE_SIZE))) return this.queue.splice(0);
      const node = this.queue[index];
      taken += node.nodeSize;
      if ((taken >= size || index + 1 >= count) && cutsAfter(node)) return this.queue.splice(0, index + 1);
    }
  }

  /** The whole note, all of it read. */
  document(): PMNode {
    if (this.parts) this.readMore();
    this.whole ??= this.schema.topNodeType.createAndFill(null, this.all)!;
    return this.whole;
  }
}

/** Whether a note of this text is read by `openFirstScreen` rather than by the editor. */
export function readsInParts(text: string): boolean {
  return text.length > READ_IN_PARTS_LENGTH;
}

/**
 * Called once the markdown extension is set up (the editor's `onBeforeCreate`): makes the
 * editor's content the note's first screen, reading `text` a part at a time when it can, and
 * returns the rest, or null when the note opens whole. `text` is read only here (the editor
 * is made with an empty text); without it, the note the editor read is cut.
 */
export function openFirstScreen(editor: Editor, text?: string): SlicedOpen | null {
  const storage = markdownStorage(editor);
  const schema = editor.schema;
  const setContent = (doc: PMNode) => {
    // The editor takes a document node as it is.
    editor.options.content = doc as unknown as typeof editor.options.content;
  };
  const parts = text !== undefined ? storage.readNoteInParts(text) : null;
  let blocks: Blocks;
  let estimate: number;
  if (parts) {
    blocks = new Blocks(schema, parts);
    estimate = text!.length;
  } else {
    const whole = text !== undefined ? storage.readNote(text) : (editor.options.content as unknown);
    if (!(whole instanceof PMNode)) return null;
    setContent(whole);
    if (!hasLongNoteSize(whole.content.size)) return null;
    const children: PMNode[] = [];
    whole.forEach((node) => children.push(node));
    blocks = new Blocks(schema, null, children);
    estimate = whole.content.size;
  }
  const head = blocks.take(FIRST_SCREEN_SIZE, FIRST_SCREEN_BLOCKS);
  if (!blocks.left) {
    // All of it fits the first screen.
    setContent(blocks.document());
    return null;
  }
  setContent(schema.topNodeType.createAndFill(null, head)!);
  return slicedOpen(editor, blocks, estimate);
}

function slicedOpen(editor: Editor, blocks: Blocks, estimate: number): SlicedOpen {
  const leastSlice = Math.max(MIN_SLICE_SIZE, Math.ceil(estimate / MAX_SLICES));
  let sliceSize = leastSlice;
  let onDone: (() => void) | null = null;
  let unschedule: (() => void) | null = null;
  let cancelled = false;
  let painted = false;

  const append = (nodes: PMNode[]) => {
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
    if (!blocks.left) complete();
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
    if (!open.pending) return;
    // The first screen is painted first: nothing is appended until a frame has shown it.
    if (!painted) {
      painted = editor.view.dom.isConnected;
      unschedule = afterNextFrame(slice, FRAMELESS_SLICE_MS, true);
      return;
    }
    const started = performance.now();
    append(blocks.take(sliceSize));
    const spent = Math.max(performance.now() - started, 1);
    sliceSize = Math.max(leastSlice, Math.round(sliceSize * Math.min(2, SLICE_MS / spent)));
    if (open.pending) unschedule = afterNextFrame(slice, FRAMELESS_SLICE_MS, true);
  };

  const open: SlicedOpen = {
    whole: () => blocks.document(),
    get pending() {
      return !cancelled && blocks.left && !editor.isDestroyed;
    },
    start(done) {
      onDone = done;
      unschedule = afterNextFrame(slice, FRAMELESS_SLICE_MS, true);
    },
    finish() {
      if (open.pending) append(blocks.take(Infinity));
    },
    cancel() {
      unschedule?.();
      unschedule = null;
      onDone = null;
      cancelled = true;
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

/** Appends the blocks of the editor's note still to come, if any: before the whole note is read or changed. */
export function finishOpening(editor: Editor): void {
  opens.get(editor)?.finish();
}

/** Whether the editor's note still has blocks to come. */
export function isOpening(editor: Editor): boolean {
  return opens.get(editor)?.pending ?? false;
}

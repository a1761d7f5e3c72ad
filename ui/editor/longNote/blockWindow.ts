import { Extension, getExtensionField, type AnyExtension, type Node as TiptapNode } from "@tiptap/core";
import { DOMSerializer, type Node as PMNode, type ResolvedPos } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView } from "@tiptap/pm/view";
import { caretUnread, NEAR_VIEWPORT_PX, schedule, watchNearViewport } from "./nearViewport";
import { KeptBlocks } from "./keptBlocks";
import { hasLongNoteBlocks } from "./limits";
import { blockElement, foldRuns, isStandIn, measure, segmentOf, standIn, standInVersion } from "./standIns";
import { topLevelChangesPlugin, updateTopLevelOnlyWhereChanged } from "./topLevelUpdate";
import { topLevelDrawings } from "./viewInternals";

// A long note (see limits.ts) keeps only the top-level blocks near the viewport in the page. The others are
// empty stand-ins of their height, so the page lays out, styles and paints a few hundred
// elements, whatever the note's length; the document itself is always whole. The plugin's
// state records which blocks are drawn in full; a block changes between the two only
// through a decoration shown for one drawing, so that a keystroke meets no decoration of
// this plugin (the view compares every top-level block's decorations at every change). The
// blocks of the selection and of an edit, and the first and last block, are always drawn,
// so that the caret, the keys that move it and a press on the text meet real text.

/** Blocks kept when a note opens, before anything is laid out. */
export const OPENING_BLOCKS = 120;
// Blocks kept beyond those near the viewport on either side, and how close the viewport may
// come to the edge of what is kept before the window moves.
const SPARE_BLOCKS = 40;
const SLACK_BLOCKS = 15;

export const blockWindowKey = new PluginKey<WindowState>("blockWindow");
// The two changes a drawing is told of.
const TO_FULL = { blockWindow: "full" };
const TO_STAND_IN = { blockWindow: "stand-in" };

interface WindowState {
  active: boolean;
  /** Where the run of blocks kept near the viewport starts and where its last block starts. */
  from: number;
  to: number;
  /** The blocks drawn in full (never shown to the view). */
  kept: KeptBlocks;
  /** The blocks to change between full and standing in, shown until drawn once. */
  changes: DecorationSet;
  drawn: { done: boolean };
}

interface WindowMeta {
  first: number;
  last: number;
}

const INACTIVE: WindowState = {
  active: false,
  from: 0,
  to: 0,
  kept: KeptBlocks.empty,
  changes: DecorationSet.empty,
  drawn: { done: true },
};

type Kept = Pick<WindowState, "from" | "to" | "kept">;

/** Keeps blocks `first` to `last`, and the first and last block. */
function keptRun(doc: PMNode, firstWanted: number, last: number): Kept {
  const found: { from: number; to: number }[] = [];
  const end = doc.childCount - 1;
  const first = Math.min(firstWanted, end);
  let from = 0;
  let to = 0;
  let pos = 0;
  for (let i = 0; i <= end; i++) {
    const child = doc.child(i);
    if (i === first) from = pos;
    if (i <= last) to = pos;
    if ((i >= first && i <= last) || i === 0 || i === end) found.push({ from: pos, to: pos + child.nodeSize });
    pos += child.nodeSize;
    if (i >= last && i < end - 1) {
      // On to the last block without visiting the ones between.
      pos = doc.content.size - doc.child(end).nodeSize;
      i = end - 1;
    }
  }
  return { from, to, kept: KeptBlocks.of(found) };
}

/** Keeps the top-level block around `$pos` in the page. */
function keep(set: KeptBlocks, $pos: ResolvedPos): KeptBlocks {
  const { pos } = $pos;
  let start = pos;
  let node: PMNode | null = null;
  if ($pos.depth > 0) {
    start = $pos.before(1);
    node = $pos.node(1);
  } else if ($pos.nodeAfter) {
    node = $pos.nodeAfter;
  } else if ($pos.nodeBefore) {
    node = $pos.nodeBefore;
    start = pos - node.nodeSize;
  }
  return node ? set.add(start, start + node.nodeSize) : set;
}

/**
 * Keeps the blocks at both ends of each change: a block split in two (Enter) loses its
 * record, and neither half may stand in while the caret is beside it.
 */
function keepEdited(set: KeptBlocks, tr: Transaction): KeptBlocks {
  let kept = set;
  const { doc, mapping } = tr;
  mapping.maps.forEach((map, index) => {
    const after = mapping.slice(index + 1);
    map.forEach((_oldStart, _oldEnd, start, end) => {
      kept = keep(kept, doc.resolve(after.map(start, -1)));
      if (end !== start) kept = keep(kept, doc.resolve(after.map(end, 1)));
    });
  });
  return kept;
}

function withSelection(set: KeptBlocks, { selection }: EditorState): KeptBlocks {
  // The selection's ends are resolved already.
  const kept = keep(set, selection.$from);
  return selection.empty ? kept : keep(kept, selection.$to);
}

/**
 * The state with `next` kept; the blocks that change between the drawn and the kept (all
 * drawn when `drawn` is null) are told to the view, with what is not yet drawn of before.
 */
function settle(value: WindowState, next: Kept, drawn: KeptBlocks | null, tr: Transaction): WindowState {
  const { doc } = tr;
  const now = next.kept.ranges;
  const tell: Decoration[] = [];
  const keptStarts = new Set(now.map((deco) => deco.from));
  if (drawn) {
    const drawnStarts = new Set(drawn.ranges.map((range) => range.from));
    for (const range of now)
      if (!drawnStarts.has(range.from)) tell.push(Decoration.node(range.from, range.to, {}, TO_FULL));
    for (const range of drawn.ranges)
      if (!keptStarts.has(range.from)) tell.push(Decoration.node(range.from, range.to, {}, TO_STAND_IN));
  } else {
    doc.forEach((child, pos) => {
      if (!keptStarts.has(pos)) tell.push(Decoration.node(pos, pos + child.nodeSize, {}, TO_STAND_IN));
    });
  }
  let changes = value.drawn.done ? DecorationSet.empty : value.changes.map(tr.mapping, doc);
  if (tell.length) {
    const renewed = new Set(tell.map((deco) => deco.from));
    const earlier = changes.find().filter((deco) => !renewed.has(deco.from));
    changes = DecorationSet.create(doc, [...earlier, ...tell]);
  }
  const pending = changes.find().length > 0;
  return { active: true, ...next, changes, drawn: pending ? { done: false } : INACTIVE.drawn };
}

function initWindow(state: EditorState): WindowState {
  if (!hasLongNoteBlocks(state.doc.childCount)) return INACTIVE;
  const run = keptRun(state.doc, 0, OPENING_BLOCKS - 1);
  // The view was drawn by the same rule before the plugin had a state (see opensLive).
  return { ...INACTIVE, active: true, ...run, kept: withSelection(run.kept, state) };
}

function applyWindow(tr: Transaction, value: WindowState, _old: EditorState, next: EditorState): WindowState {
  // Once windowed, a note stays so: blocks standing in are only drawn again on a change.
  if (!value.active && !hasLongNoteBlocks(next.doc.childCount)) return value;
  const meta = tr.getMeta(blockWindowKey) as WindowMeta | undefined;
  const mapped = value.active && tr.docChanged ? value.kept.map(tr) : value.kept;
  let run: Kept;
  if (meta) {
    run = keptRun(next.doc, meta.first, meta.last);
  } else if (!value.active) {
    run = keptRun(next.doc, 0, OPENING_BLOCKS - 1);
  } else if (tr.docChanged) {
    const count = next.doc.childCount;
    // A note cut short is drawn whole again.
    if (!hasLongNoteBlocks(count) && mapped.ranges.length < count) run = keptRun(next.doc, 0, count - 1);
    else run = { from: tr.mapping.map(value.from), to: tr.mapping.map(value.to), kept: keepEdited(mapped, tr) };
  } else if (tr.selectionSet) {
    run = value;
  } else {
    return value;
  }
  const kept = withSelection(run.kept, next);
  // Nothing to tell the view: the common case of a key typed into a drawn block.
  if (kept === mapped && value.drawn.done) return { ...value, ...run, kept };
  return settle(value, { ...run, kept }, value.active ? mapped : null, tr);
}

/** The change a drawing is told of for a top-level block with these decorations, if any. */
function told(decorations: readonly Decoration[]): typeof TO_FULL | typeof TO_STAND_IN | null {
  for (const deco of decorations) if (deco.spec === TO_FULL || deco.spec === TO_STAND_IN) return deco.spec;
  return null;
}

/** Whether a block made now at `pos` is drawn in full. */
function drawnInFull(state: EditorState, pos: number, node: PMNode, decorations: readonly Decoration[]): boolean {
  const value = blockWindowKey.getState(state);
  if (!value?.active) return true;
  const change = told(decorations);
  return change ? change === TO_FULL : value.kept.has(pos, pos + node.nodeSize);
}

// The index of each top-level block by its start position, made when first asked for.
const tops = new WeakMap<PMNode, Map<number, number>>();

function topIndex(doc: PMNode, pos: number | undefined): number {
  if (pos === undefined) return -1;
  let starts = tops.get(doc);
  if (!starts) {
    starts = new Map();
    let at = 0;
    for (let i = 0; i < doc.childCount; i++) {
      starts.set(at, i);
      at += doc.child(i).nodeSize;
    }
    tops.set(doc, starts);
  }
  return starts.get(pos) ?? -1;
}

/** Whether block `index` is drawn in full before the plugin has a state (as the note opens). */
function opensLive(state: EditorState, index: number): boolean {
  const { doc, selection } = state;
  if (!hasLongNoteBlocks(doc.childCount) || index < OPENING_BLOCKS || index === doc.childCount - 1) return true;
  return index === selection.$from.index(0) || index === selection.$to.index(0);
}

type Renderer = (props: {
  node: PMNode;
  view: EditorView;
  getPos: () => number | undefined;
  decorations: readonly Decoration[];
  innerDecorations: unknown;
  HTMLAttributes: Record<string, unknown>;
}) => NodeView | null;

/** The view of a top-level block in full: its own node view, or what its schema draws. */
function fullView(inner: NodeView | null, node: PMNode): NodeView {
  let current = node;
  if (inner?.dom) {
    const own = inner.update?.bind(inner);
    const plain = !own && !inner.contentDOM && !node.isLeaf;
    inner.update = (next, decorations, innerDecorations) => {
      if (next.type !== current.type || told(decorations) === TO_STAND_IN || plain) return false;
      const kept = own ? own(next, decorations, innerDecorations) : next.sameMarkup(current);
      if (kept) current = next;
      return kept;
    };
    return inner;
  }
  const { dom, contentDOM } = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
  return {
    dom,
    contentDOM,
    update(next, decorations) {
      if (!next.sameMarkup(current) || told(decorations) === TO_STAND_IN) return false;
      current = next;
      return true;
    },
  };
}

function windowedRenderer(inner: Renderer | null): Renderer {
  return (props) => {
    const { node, view, getPos, decorations } = props;
    const pos = getPos();
    const index = topIndex(view.state.doc, pos);
    if (index < 0) return inner ? inner(props) : null;
    const live = blockWindowKey.getState(view.state)
      ? drawnInFull(view.state, pos!, node, decorations)
      : opensLive(view.state, index);
    if (!live) return standIn(node, view, (next) => told(next as Decoration[]) === TO_FULL);
    return fullView(inner ? inner(props) : null, node);
  };
}

/** The node extension with its top-level blocks kept in the page only near the viewport. */
export function windowed<T extends AnyExtension>(extension: T): T {
  const out = (extension as unknown as TiptapNode).extend({
    addNodeView(): never {
      const context = {
        name: this.name,
        options: this.options,
        storage: this.storage,
        editor: this.editor,
        type: this.type,
      };
      const own = getExtensionField<(() => Renderer | null) | undefined>(extension, "addNodeView", context as never);
      return windowedRenderer(own?.() ?? null) as never;
    },
  });
  // Every other field is the extension's own, called once (see withWriter).
  out.parent = extension.parent;
  return out as unknown as T;
}

function keptRange(state: EditorState): { first: number; last: number } {
  const { from, to } = blockWindowKey.getState(state) ?? INACTIVE;
  const { doc } = state;
  return {
    first: doc.resolve(Math.min(from, doc.content.size)).index(0),
    last: doc.resolve(Math.min(to, doc.content.size)).index(0),
  };
}

/** The blocks near the viewport: blocks in full, and those a run's stand-in covers there. */
function nearRange(view: EditorView, near: Element[]): { first: number; last: number; runs: boolean } | null {
  const top = -NEAR_VIEWPORT_PX;
  const bottom = (window.innerHeight || document.documentElement.clientHeight) + NEAR_VIEWPORT_PX;
  let first = Infinity;
  let last = -Infinity;
  let runs = false;
  for (const element of near) {
    const segment = segmentOf(view, element);
    if (!segment) continue;
    if (!segment.slots) {
      first = Math.min(first, segment.first);
      last = Math.max(last, segment.last);
      continue;
    }
    runs = true;
    let at = element.getBoundingClientRect().top;
    segment.slots.forEach((slot, k) => {
      if (at + slot >= top && at <= bottom) {
        first = Math.min(first, segment.first + k);
        last = Math.max(last, segment.first + k);
      }
      at += slot;
    });
  }
  return first <= last ? { first, last, runs } : null;
}

/** The block at the top of the scroller and where it starts on the screen. */
function anchorAt(view: EditorView, near: Element[], top: number): { index: number; top: number } | null {
  for (const element of near) {
    const box = element.getBoundingClientRect();
    if (box.bottom <= top) continue;
    const segment = segmentOf(view, element);
    if (!segment) return null;
    if (!segment.slots) return { index: segment.first, top: box.top };
    let at = box.top;
    for (let k = 0; k < segment.slots.length; k++) {
      if (at + segment.slots[k] > top) return { index: segment.first + k, top: at };
      at += segment.slots[k];
    }
    return { index: segment.last, top: at };
  }
  return null;
}

/** Moves what is kept in the page to the blocks near the viewport, the text in place. */
function follow(view: EditorView, near: Element[], scroller: HTMLElement | null): boolean {
  if (!blockWindowKey.getState(view.state)?.active || !near.length) return false;
  const count = topLevelDrawings(view).length;
  if (count !== view.state.doc.childCount) return false;
  const wanted = nearRange(view, near);
  if (!wanted) return false;
  // Look again next frame, once the editor has the caret the page moved.
  if (caretUnread(view)) return true;
  const kept = keptRange(view.state);
  measure(view, kept.first, kept.last);
  const roomAbove = kept.first === 0 || wanted.first - kept.first >= SLACK_BLOCKS;
  const roomBelow = kept.last >= count - 2 || kept.last - wanted.last >= SLACK_BLOCKS;
  if (!wanted.runs && roomAbove && roomBelow) return false;
  // The block showing at the top stays where it is on the screen.
  const anchor = anchorAt(view, near, scroller?.getBoundingClientRect().top ?? 0);
  view.dispatch(
    view.state.tr
      .setMeta(blockWindowKey, {
        first: Math.max(0, wanted.first - SPARE_BLOCKS),
        last: wanted.last + SPARE_BLOCKS,
      } satisfies WindowMeta)
      .setMeta("addToHistory", false),
  );
  const moved = anchor && blockElement(view, anchor.index);
  if (scroller && moved && !isStandIn(moved)) {
    const shift = moved.getBoundingClientRect().top - anchor.top;
    if (shift) scroller.scrollTop += shift;
  }
  return wanted.runs;
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at; at = at.parentElement) {
    if (/(auto|scroll)/.test(getComputedStyle(at).overflowY)) return at;
  }
  return null;
}

const canWatch = () => typeof requestAnimationFrame === "function" && typeof IntersectionObserver !== "undefined";

export function blockWindowPlugin(): Plugin<WindowState> {
  return new Plugin<WindowState>({
    key: blockWindowKey,
    state: {
      init: (_config, state) => initWindow(state),
      apply: applyWindow,
    },
    props: {
      decorations: (state) => {
        const value = blockWindowKey.getState(state);
        return value?.active && !value.drawn.done ? value.changes : undefined;
      },
    },
    view(view) {
      updateTopLevelOnlyWhereChanged(view);
      let folded = -1;
      const refold = (current: EditorView, previous: EditorState | null) => {
        const value = blockWindowKey.getState(current.state);
        if (!value?.active) return;
        // What the view was told is drawn now: it is not shown again.
        value.drawn.done = true;
        const version = standInVersion(current);
        if (version === folded && previous?.doc.childCount === current.state.doc.childCount) return;
        foldRuns(current);
        folded = version;
        // Blocks that came in standing in may be near the viewport.
        if (previous) schedule(current.dom);
      };
      refold(view, null);
      let scroller: HTMLElement | null = null;
      const stop = canWatch()
        ? watchNearViewport(view.dom, (near) => {
            scroller ??= scrollParent(view.dom);
            // The pane's own scroll anchoring would move the text a second time.
            if (scroller) scroller.style.overflowAnchor = "none";
            return follow(view, near, scroller);
          })
        : () => undefined;
      return {
        update: refold,
        destroy() {
          stop();
          if (scroller) scroller.style.overflowAnchor = "";
        },
      };
    },
  });
}

export const BlockWindow = Extension.create({
  name: "blockWindow",
  addProseMirrorPlugins() {
    return [blockWindowPlugin(), topLevelChangesPlugin()];
  },
});

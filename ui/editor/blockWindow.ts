import { Extension, getExtensionField, type AnyExtension, type Editor, type Node as TiptapNode } from "@tiptap/core";
import { DOMSerializer, type Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView } from "@tiptap/pm/view";
import { caretUnread, NEAR_VIEWPORT_PX, schedule, watchNearViewport } from "./nearViewport";
import { foldRuns, forgetRuns, isStandIn, measure, segmentOf, standIn, standInVersion } from "./standIns";

// A long note keeps only the top-level blocks near the viewport in the page. The others are
// empty stand-ins of their height, so the page lays out, styles and paints a few hundred
// elements, whatever the note's length; the document itself is always whole. Each block
// kept in the page carries a node decoration of this plugin; a block's view is remade when it
// gains or loses one. The blocks of the selection, and the first and last block, are always
// kept, so that the caret, the keys that move it and a press on the text meet real text.

/** Notes of fewer top-level blocks keep all of them in the page. */
export const BLOCK_WINDOW_MIN = 400;
/** Blocks kept when a note opens, before anything is laid out. */
export const OPENING_BLOCKS = 120;
// Blocks kept beyond those near the viewport on either side, and how close the viewport may
// come to the edge of what is kept before the window moves.
const SPARE_BLOCKS = 40;
const SLACK_BLOCKS = 15;

export const blockWindowKey = new PluginKey<WindowState>("blockWindow");
const LIVE_SPEC = { blockWindow: true };

interface WindowState {
  active: boolean;
  /** Where the run of blocks kept near the viewport starts and where its last block starts. */
  from: number;
  to: number;
  decorations: DecorationSet;
}

interface WindowMeta {
  first: number;
  last: number;
}

const INACTIVE: WindowState = { active: false, from: 0, to: 0, decorations: DecorationSet.empty };

/** The decorations keeping blocks `first` to `last`, and the first and last block. */
function keptRun(doc: PMNode, firstWanted: number, last: number): WindowState {
  const found: Decoration[] = [];
  const end = doc.childCount - 1;
  const first = Math.min(firstWanted, end);
  let from = 0;
  let to = 0;
  let pos = 0;
  for (let i = 0; i <= end; i++) {
    const child = doc.child(i);
    if (i === first) from = pos;
    if (i <= last) to = pos;
    if ((i >= first && i <= last) || i === 0 || i === end) found.push(Decoration.node(pos, pos + child.nodeSize, {}, LIVE_SPEC));
    pos += child.nodeSize;
    if (i >= last && i < end - 1) {
      // On to the last block without visiting the ones between.
      pos = doc.content.size - doc.child(end).nodeSize;
      i = end - 1;
    }
  }
  return { active: true, from, to, decorations: DecorationSet.create(doc, found) };
}

/** Keeps the top-level block around `pos` in the page. */
function keep(set: DecorationSet, doc: PMNode, pos: number): DecorationSet {
  const $pos = doc.resolve(pos);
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
  if (!node) return set;
  const end = start + node.nodeSize;
  if (set.find(start, end, (spec) => spec === LIVE_SPEC).some((deco) => deco.from === start && deco.to === end)) return set;
  return set.add(doc, [Decoration.node(start, end, {}, LIVE_SPEC)]);
}

/**
 * Keeps the blocks at both ends of each change: a block split in two (Enter) loses its
 * decoration, and neither half may stand in while the caret is beside it.
 */
function keepEdited(set: DecorationSet, tr: Transaction): DecorationSet {
  let kept = set;
  const { doc, mapping } = tr;
  mapping.maps.forEach((map, index) => {
    const after = mapping.slice(index + 1);
    map.forEach((_oldStart, _oldEnd, start, end) => {
      kept = keep(kept, doc, after.map(start, -1));
      if (end !== start) kept = keep(kept, doc, after.map(end, 1));
    });
  });
  return kept;
}

function withSelection(value: WindowState, state: EditorState): WindowState {
  const { doc, selection } = state;
  let decorations = keep(value.decorations, doc, selection.from);
  if (selection.to !== selection.from) decorations = keep(decorations, doc, selection.to);
  return decorations === value.decorations ? value : { ...value, decorations };
}

function initWindow(state: EditorState): WindowState {
  if (state.doc.childCount < BLOCK_WINDOW_MIN) return INACTIVE;
  return withSelection(keptRun(state.doc, 0, OPENING_BLOCKS - 1), state);
}

function applyWindow(tr: Transaction, value: WindowState, _old: EditorState, next: EditorState): WindowState {
  // Once windowed, a note stays so: blocks standing in are only drawn again on a change.
  if (!value.active && next.doc.childCount < BLOCK_WINDOW_MIN) return value;
  const meta = tr.getMeta(blockWindowKey) as WindowMeta | undefined;
  if (meta) return withSelection(keptRun(next.doc, meta.first, meta.last), next);
  if (!value.active) return initWindow(next);
  if (tr.docChanged) {
    const { mapping } = tr;
    const decorations = value.decorations.map(mapping, next.doc);
    // A note cut short is drawn whole again.
    const count = next.doc.childCount;
    if (count < BLOCK_WINDOW_MIN && decorations.find(undefined, undefined, (spec) => spec === LIVE_SPEC).length < count) {
      return withSelection(keptRun(next.doc, 0, count - 1), next);
    }
    return withSelection({ active: true, from: mapping.map(value.from), to: mapping.map(value.to), decorations: keepEdited(decorations, tr) }, next);
  }
  return tr.selectionSet ? withSelection(value, next) : value;
}

/** Whether a top-level block with these decorations is shown in full. */
function isLive(state: EditorState, decorations: readonly Decoration[]): boolean {
  if (!blockWindowKey.getState(state)?.active) return true;
  return decorations.some((deco) => deco.spec === LIVE_SPEC);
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
  if (doc.childCount < BLOCK_WINDOW_MIN || index < OPENING_BLOCKS || index === doc.childCount - 1) return true;
  return index === selection.$from.index(0) || index === selection.$to.index(0);
}

type Renderer = (props: { node: PMNode; view: EditorView; getPos: () => number | undefined; decorations: readonly Decoration[]; innerDecorations: unknown; HTMLAttributes: Record<string, unknown> }) => NodeView | null;

/** The view of a top-level block in full: its own node view, or what its schema draws. */
function fullView(inner: NodeView | null, node: PMNode, view: EditorView): NodeView {
  let current = node;
  if (inner?.dom) {
    const own = inner.update?.bind(inner);
    const plain = !own && !inner.contentDOM && !node.isLeaf;
    inner.update = (next, decorations, innerDecorations) => {
      if (next.type !== current.type || !isLive(view.state, decorations) || plain) return false;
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
      if (!next.sameMarkup(current) || !isLive(view.state, decorations)) return false;
      current = next;
      return true;
    },
  };
}

function windowedRenderer(inner: Renderer | null): Renderer {
  return (props) => {
    const { node, view, getPos, decorations } = props;
    const index = topIndex(view.state.doc, getPos());
    if (index < 0) return inner ? inner(props) : null;
    const live = blockWindowKey.getState(view.state) ? isLive(view.state, decorations) : opensLive(view.state, index);
    if (!live) return standIn(node, view, (next) => isLive(view.state, next as Decoration[]));
    return fullView(inner ? inner(props) : null, node, view);
  };
}

/** The node extension with its top-level blocks kept in the page only near the viewport. */
export function windowed<T extends AnyExtension>(extension: T): T {
  const out = (extension as unknown as TiptapNode).extend({
    addNodeView(): never {
      const context = { name: this.name, options: this.options, storage: this.storage, editor: this.editor, type: this.type };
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
  return { first: doc.resolve(Math.min(from, doc.content.size)).index(0), last: doc.resolve(Math.min(to, doc.content.size)).index(0) };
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
  const state = blockWindowKey.getState(view.state);
  if (!state?.active || !near.length) return false;
  const children = view.dom.children;
  if (children.length !== view.state.doc.childCount) return false;
  const wanted = nearRange(view, near);
  if (!wanted) return false;
  // Look again next frame, once the editor has the caret the page moved.
  if (caretUnread(view)) return true;
  const kept = keptRange(view.state);
  measure(view, kept.first, kept.last);
  const roomAbove = kept.first === 0 || wanted.first - kept.first >= SLACK_BLOCKS;
  const roomBelow = kept.last >= children.length - 2 || kept.last - wanted.last >= SLACK_BLOCKS;
  if (!wanted.runs && roomAbove && roomBelow) return false;
  // The block showing at the top stays where it is on the screen.
  const anchor = anchorAt(view, near, scroller?.getBoundingClientRect().top ?? 0);
  view.dispatch(
    view.state.tr
      .setMeta(blockWindowKey, { first: Math.max(0, wanted.first - SPARE_BLOCKS), last: wanted.last + SPARE_BLOCKS } satisfies WindowMeta)
      .setMeta("addToHistory", false),
  );
  const moved = anchor && children[anchor.index];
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
        return value?.active ? value.decorations : undefined;
      },
    },
    view(view) {
      let folded = -1;
      const refold = (current: EditorView, previous: EditorState | null) => {
        if (!blockWindowKey.getState(current.state)?.active) {
          if (folded >= 0) forgetRuns(current);
          folded = -1;
          return;
        }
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
            if (!blockWindowKey.getState(view.state)?.active) return false;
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

export function isWindowed(editor: Editor): boolean {
  return blockWindowKey.getState(editor.state)?.active ?? false;
}

export const BlockWindow = Extension.create({
  name: "blockWindow",
  addProseMirrorPlugins() {
    return [blockWindowPlugin()];
  },
});

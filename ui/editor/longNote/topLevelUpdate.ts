import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, type Transaction } from "@tiptap/pm/state";
import {
  AddMarkStep,
  AddNodeMarkStep,
  AttrStep,
  DocAttrStep,
  RemoveMarkStep,
  RemoveNodeMarkStep,
  ReplaceAroundStep,
  ReplaceStep,
} from "@tiptap/pm/transform";
import type { Decoration, EditorView } from "@tiptap/pm/view";
import { hasLongNoteBlocks } from "./limits";
import { firstNotBefore } from "./search";
import {
  childLists,
  DAMAGE_CHILD_LIST,
  decorationType,
  isInlineOrWidget,
  NO_DECORATIONS,
  nodeDrawingPrototype,
  type ViewDesc,
  type ViewMutation,
} from "./viewInternals";

// At every change the view walks all top-level blocks of the note to match each against its
// drawing: a few function calls, a map entry and a decoration lookup a block. In a note of
// ten thousand blocks that is most of a keystroke's time in the engine, while a key changes
// one block. For the views given to `updateTopLevelOnlyWhereChanged`, the walk over a long
// note's top-level blocks (limits.ts) first compares each with its drawing by identity, and
// hands only the blocks that changed, or that carry decorations, to their drawings; where the changes
// since the last drawing are known (each transaction's steps say where it changed the
// note), it goes straight from one such block to the next, without a look at the blocks
// between, which are the very same as drawn. Anything else (a block added, removed or
// replaced, a composition, decorations other than of whole blocks) goes the view's own way.
// The view's internals used here are in viewInternals.ts.

const NO_OUTER: readonly Decoration[] = [];

const fastViews = new WeakSet<EditorView>();
let patched = false;

function sameOuter(a: readonly Decoration[], b: readonly Decoration[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!decorationType(a[i]).eq(decorationType(b[i]))) return false;
  return true;
}

// What each top-level drawing showed after the last walk here, in arrays side by side: the
// note drawn, where each of its blocks starts (and, last, where the note ends) and which of
// them were drawn with decorations. Passing over an unchanged block then reads these arrays,
// not the drawing and the block themselves: scattered objects, whose reads were most of the
// walk in a note of ten thousand blocks.
interface DrawnRecord {
  doc: PMNode;
  starts: Int32Array;
  /** The blocks drawn with decorations, in order. */
  decorated: Int32Array;
}
const records = new WeakMap<ViewDesc, DrawnRecord>();

// Where a note differs from the one it was made from: every change lies between `from` and
// `to` (its positions; none when `from` > `to`), and the note grew by `delta`. Before and
// after that stretch both notes hold the very same blocks.
interface Stretch {
  from: number;
  to: number;
  delta: number;
}
// Each note holds its predecessor weakly: the chain of changes keeps no earlier note alive.
interface Change extends Stretch {
  before: WeakRef<PMNode>;
}
const changes = new WeakMap<PMNode, Change>();
// Changes followed back from the note drawn now to the one drawn last.
const MAX_CHANGES_FOLLOWED = 16;

/** Records where a transaction changed its note, for the walk of the next drawing. */
function recordChange(tr: Transaction): void {
  if (!tr.docChanged || !hasLongNoteBlocks(tr.doc.childCount)) return;
  let from = Infinity;
  let to = -Infinity;
  const add = (start: number, end: number) => {
    from = Math.min(from, start);
    to = Math.max(to, end);
  };
  for (let i = 0; i < tr.steps.length; i++) {
    const step = tr.steps[i];
    const map = tr.mapping.maps[i];
    if (from <= to) {
      from = map.map(from, -1);
      to = map.map(to, 1);
    }
    if (step instanceof ReplaceStep || step instanceof ReplaceAroundStep)
      map.forEach((_oldStart, _oldEnd, start, end) => add(start, end));
    else if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) add(step.from, step.to);
    else if (step instanceof AttrStep || step instanceof AddNodeMarkStep || step instanceof RemoveNodeMarkStep)
      add(step.pos, step.pos + 1);
    // A step of another kind: the next walk compares every block.
    else if (!(step instanceof DocAttrStep)) return;
  }
  changes.set(tr.doc, {
    before: new WeakRef(tr.before),
    from,
    to,
    delta: tr.doc.content.size - tr.before.content.size,
  });
}

/** Records every change of the note (its state sees each transaction) for the walk. */
export function topLevelChangesPlugin(): Plugin {
  return new Plugin({
    state: {
      init: () => null,
      apply: (tr) => {
        recordChange(tr);
        return null;
      },
    },
  });
}

/** Where `doc` differs from `drawn`, when the changes between them were recorded. */
function changedSince(drawn: PMNode, doc: PMNode): Stretch | null {
  let from = Infinity;
  let to = -Infinity;
  let delta = 0;
  let at: PMNode | undefined = doc;
  for (let followed = 0; at !== drawn; followed++) {
    const change: Change | undefined = at && changes.get(at);
    if (!change || followed === MAX_CHANGES_FOLLOWED) return null;
    // The earlier change's stretch, in positions of `doc`: a position in what the later
    // changes replaced stands for all of it.
    const changedTo = Math.max(from, to - delta);
    const start = from > to || change.from < from ? change.from : change.from >= changedTo ? change.from + delta : from;
    const end = from > to || change.to <= from ? change.to : change.to >= changedTo ? change.to + delta : to;
    if (change.from <= change.to) {
      from = Math.min(from, start);
      to = Math.max(to, end);
    }
    delta += change.delta;
    at = change.before.deref();
  }
  return { from, to, delta };
}

/** The first of blocks `low` to `high` (exclusive) starting at `pos` or after it; `high` if none. */
function firstFrom(starts: Int32Array, pos: number, low: number, high: number): number {
  return firstNotBefore(low, high, (i) => starts[i] < pos);
}

// The blocks of the last drawing that may have changed since, first to last (by index).
interface Span {
  first: number;
  last: number;
  delta: number;
}

function changedSpan(known: DrawnRecord, doc: PMNode): Span {
  const count = known.doc.childCount;
  const change = changedSince(known.doc, doc);
  if (!change) return { first: 0, last: count - 1, delta: doc.content.size - known.doc.content.size };
  if (change.from > change.to) return { first: count, last: count - 1, delta: 0 };
  // The blocks holding the stretch's ends in the drawn note, and one more on either side.
  const holding = (pos: number) => Math.max(0, firstFrom(known.starts, pos + 1, 0, count) - 1);
  return {
    first: Math.max(0, holding(change.from) - 1),
    last: Math.min(count - 1, holding(Math.max(change.from, change.to - change.delta)) + 1),
    delta: change.delta,
  };
}

// Where a walk stands: the offset of the block it is at, and the next decorated block of
// the last drawing (its index in the record's list).
interface Cursor {
  offset: number;
  decorated: number;
}

/**
 * From block `from` on, passes over the blocks that `known` shows unchanged and undecorated
 * and that start before `limit`; the index of the first other block, or -1 if the recorded
 * changes do not add up. Outside the changed span the blocks are the drawn ones: the walk
 * goes straight to the next that is decorated, or starts at `limit`, or begins the span.
 * (A function of its own, small and of fixed types, for the engine to compile well.)
 */
function passUnchanged(
  known: DrawnRecord,
  nodes: readonly PMNode[],
  from: number,
  at: Cursor,
  limit: number,
  span: Span,
): number {
  const { starts, decorated } = known;
  const count = nodes.length;
  while (at.decorated < decorated.length && decorated[at.decorated] < from) at.decorated++;
  const nextDecorated = at.decorated < decorated.length ? decorated[at.decorated] : count;
  if (from < span.first || from > span.last) {
    const before = from < span.first;
    const shift = before ? 0 : span.delta;
    if (at.offset !== starts[from] + shift) return -1;
    const end = Math.min(before ? span.first : count, nextDecorated);
    const stop = firstFrom(starts, limit - shift, from, end);
    at.offset = starts[stop] + (stop > span.last ? span.delta : 0);
    return stop;
  }
  const drawn = known.doc.content.content;
  const end = Math.min(span.last + 1, nextDecorated);
  let offset = at.offset;
  let i = from;
  while (i < end && offset < limit && drawn[i] === nodes[i]) {
    offset += starts[i + 1] - starts[i];
    i++;
  }
  at.offset = offset;
  return i;
}

/** The record of a walk that passed the blocks of `span` and shifted those after it. */
function recordAfterWalk(known: DrawnRecord, doc: PMNode, span: Span, decorated: number[]): DrawnRecord | null {
  const { starts } = known;
  const nodes = doc.content.content;
  const count = nodes.length;
  const end = Math.min(span.last + 1, count);
  for (let i = span.first + 1; i <= end; i++) {
    const start = starts[i - 1] + nodes[i - 1].nodeSize;
    if (i === end && start !== starts[i] + span.delta) return null;
    starts[i] = start;
  }
  if (span.delta !== 0) for (let i = end + 1; i <= count; i++) starts[i] += span.delta;
  return { doc, starts, decorated: Int32Array.from(decorated) };
}

/**
 * Brings the top-level drawings up to date where their blocks or decorations changed.
 * False when the view's own walk must do it (nothing was left half done: a drawing updated
 * here already matches its block, which the view's walk takes as it is).
 */
function updateInPlace(top: ViewDesc, view: EditorView, pos: number): { done: boolean; moved: boolean } {
  const doc = top.node!;
  const descs = top.children;
  const none = { done: false, moved: false };
  // Whatever happens next, the record is made again unless this walk completes.
  const last = records.get(top);
  records.delete(top);
  if (view.composing || descs.length !== doc.childCount) return none;
  const inner = top.innerDeco;
  // Decorations at this level: only those of whole blocks (such as coloured code's) are met.
  const locals = inner.locals(doc);
  for (const deco of locals) {
    if (isInlineOrWidget(deco)) return none;
  }
  const lists = childLists(inner);
  const at = lists.map(() => 0);
  let local = 0;
  let moved = false;
  const nodes = doc.content.content;
  // The record holds when no drawing was damaged (a change the page made under it) since.
  const known = top.damage === 0 && last !== undefined && last.doc.childCount === descs.length ? last : null;
  const span = known ? changedSpan(known, doc) : null;
  const starts = known ? null : new Int32Array(descs.length + 1);
  const decoratedNow: number[] = [];
  // Past any block (an integer, as every position here).
  const beyond = doc.content.size + 1;
  // Where the next decoration of this level or of a child's content starts: blocks before it
  // that are unchanged and were drawn without decorations are passed over.
  const nextDecoration = () => {
    let next = local < locals.length ? locals[local].from : beyond;
    for (let l = 0; l < lists.length; l++)
      if (at[l] < lists[l].length) next = Math.min(next, lists[l][at[l]] as number);
    return next;
  };
  let upcoming = nextDecoration();
  const cursor: Cursor = { offset: 0, decorated: 0 };
  for (let i = 0; i < descs.length; i++) {
    if (known) {
      i = passUnchanged(known, nodes, i, cursor, upcoming, span!);
      if (i < 0) return { done: false, moved };
      if (i >= descs.length) break;
    }
    const offset = cursor.offset;
    const desc = descs[i];
    const child = nodes[i];
    const size = child.nodeSize;
    if (starts) starts[i] = offset;
    if (
      !known &&
      offset < upcoming &&
      desc.node === child &&
      desc.damage === 0 &&
      desc.outerDeco.length === 0 &&
      desc.innerDeco === NO_DECORATIONS
    ) {
      cursor.offset = offset + size;
      continue;
    }
    const end = offset + size;
    let outer: readonly Decoration[] = NO_OUTER;
    if (local < locals.length && locals[local].from < offset) return { done: false, moved };
    if (local < locals.length && locals[local].from === offset) {
      const own: Decoration[] = [];
      for (; local < locals.length && locals[local].from === offset; local++) {
        if (locals[local].to !== end) return { done: false, moved };
        own.push(locals[local]);
      }
      outer = own;
    }
    let decorated = outer.length > 0 || desc.outerDeco.length > 0 || desc.innerDeco !== NO_DECORATIONS;
    for (let l = 0; l < lists.length; l++) {
      const list = lists[l];
      while (at[l] < list.length && (list[at[l]] as number) < offset) at[l] += 3;
      if (list[at[l]] === offset) decorated = true;
    }
    upcoming = nextDecoration();
    if (desc.node !== child || desc.damage !== 0 || decorated) {
      if (!desc.node) return { done: false, moved };
      const own = inner.forChild(offset, child);
      const same =
        desc.node === child && desc.damage === 0 && sameOuter(outer, desc.outerDeco) && own.eq(desc.innerDeco);
      if (!same) {
        const before = desc.dom;
        if (!desc.update(child, outer, own, view, pos + offset)) return { done: false, moved };
        if (desc.dom !== before) moved = true;
      }
    }
    if (desc.outerDeco.length > 0 || desc.innerDeco !== NO_DECORATIONS) decoratedNow.push(i);
    cursor.offset = end;
  }
  if (local < locals.length) return { done: false, moved };
  if (moved) return { done: false, moved };
  let record: DrawnRecord | null;
  if (known) {
    record = recordAfterWalk(known, doc, span!, decoratedNow);
  } else {
    starts![descs.length] = doc.content.size;
    record = { doc, starts: starts!, decorated: Int32Array.from(decoratedNow) };
  }
  if (record) records.set(top, record);
  return { done: true, moved };
}

function patchDrawingTree(view: EditorView) {
  if (patched) return;
  const proto = nodeDrawingPrototype(view);
  const own = proto.updateChildren;
  const ownIgnore = proto.ignoreMutation;
  proto.ignoreMutation = function (this: ViewDesc, mutation: ViewMutation) {
    if (
      !this.parent &&
      mutation.type === "childList" &&
      mutation.target === this.dom &&
      onlyLayout(mutation.addedNodes) &&
      onlyLayout(mutation.removedNodes)
    )
      return true;
    return ownIgnore.call(this, mutation);
  };
  proto.updateChildren = function (this: ViewDesc, forView: EditorView, pos: number) {
    if (!this.parent && fastViews.has(forView) && this.node && hasLongNoteBlocks(this.node.childCount)) {
      const result = updateInPlace(this, forView, pos);
      if (result.done) return;
      // A drawing replaced its DOM: the view's walk puts the children in order again.
      if (result.moved) this.damage |= DAMAGE_CHILD_LIST;
    }
    own.call(this, forView, pos);
  };
  patched = true;
}

/** Whether this view's long notes update only their changed top-level blocks (on by default). */
export function updateTopLevelOnlyWhereChanged(view: EditorView, on = true) {
  patchDrawingTree(view);
  if (on) fastViews.add(view);
  else fastViews.delete(view);
}

// Elements the block window itself takes out of the page and puts back (stand-ins): their
// coming and going among the top-level elements is not an edit of the note. The view sees
// those changes among the others, in order, and passes over them; stopping its watch
// instead would hold back an edit made just before until a timer, to be read with a
// selection the page moved since.
const layoutOnly = new WeakSet<Node>();

/** Marks an element whose arrival and removal at the top level the view is not to read as an edit. */
export function movedByLayout(element: Node): void {
  layoutOnly.add(element);
}

function onlyLayout(nodes: NodeList): boolean {
  for (let i = 0; i < nodes.length; i++) if (!layoutOnly.has(nodes[i])) return false;
  return true;
}

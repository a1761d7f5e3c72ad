import type { Node as PMNode } from "@tiptap/pm/model";
import { DecorationSet, type Decoration, type EditorView } from "@tiptap/pm/view";

// At every change the view walks all top-level blocks of the note to match each against its
// drawing: a few function calls, a map entry and a decoration lookup a block. In a note of
// ten thousand blocks that is most of a keystroke's time in the engine, while a key changes
// one block. For the views given to `updateTopLevelOnlyWhereChanged`, the walk over the
// note's top-level blocks first compares each with its drawing by identity, and hands only
// the blocks that changed, or that carry decorations, to their drawings; anything else (a
// block added, removed or replaced, a composition, decorations other than of whole blocks)
// goes the view's own way. The view's internals used here are those of the pinned
// prosemirror-view.

/** Notes of fewer top-level blocks take the view's own walk. */
export const TOP_LEVEL_FAST_MIN = 400;

// The parts of the view's drawing tree (its "view descs") read here.
interface Desc {
  node: PMNode | null;
  dom: Node;
  parent: Desc | null;
  children: Desc[];
  damage: number;
  outerDeco: readonly Decoration[];
  innerDeco: DecorationSource;
  update(node: PMNode, outer: readonly Decoration[], inner: DecorationSource, view: EditorView, pos: number): boolean;
  updateChildren(view: EditorView, pos: number): void;
  ignoreMutation(mutation: Mutation): boolean;
}
interface DecorationSource {
  forChild(offset: number, child: PMNode): DecorationSource;
  locals(node: PMNode): readonly Decoration[];
  eq(other: DecorationSource): boolean;
  // A set's children: start, end and set of each child holding decorations, in order.
  children?: (number | DecorationSource)[];
  // A group's sets.
  members?: DecorationSource[];
}

const NO_DECORATIONS = DecorationSet.empty as unknown as DecorationSource;
const NO_OUTER: readonly Decoration[] = [];
// The drawing's child list changed: the view puts the children's DOM in order again.
const CHILD_LIST = 2;

const fastViews = new WeakSet<EditorView>();
let patched = false;

/** The sorted child lists of a decoration source's sets (one per set). */
function childLists(source: DecorationSource): (number | DecorationSource)[][] {
  if (source.members) return source.members.flatMap(childLists);
  return source.children && source.children.length > 0 ? [source.children] : [];
}

// A decoration's type is internal: it holds what the decoration draws.
const typeOf = (deco: Decoration) => (deco as unknown as { type: { eq(other: unknown): boolean } }).type;

function sameOuter(a: readonly Decoration[], b: readonly Decoration[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!typeOf(a[i]).eq(typeOf(b[i]))) return false;
  return true;
}

// What each top-level drawing showed after the last walk here, in arrays side by side: its
// block (the document's own array of blocks), the block's size and whether it carried
// decorations. Passing over an unchanged block then reads these arrays in order, not the
// drawing and the block themselves: scattered objects, whose reads were most of the walk in
// a note of ten thousand blocks.
interface DrawnRecord {
  nodes: readonly PMNode[];
  sizes: Int32Array;
  decorated: Uint8Array;
}
const records = new WeakMap<Desc, DrawnRecord>();

/**
 * From block `from` on, passes over the blocks that `known` shows unchanged and undecorated
 * and that start before `limit`; the index of the first other block. `at.offset` is moved on
 * past those passed. (A function of its own, small and of fixed types, for the engine to
 * compile the loop well.)
 */
function passUnchanged(known: DrawnRecord, nodes: readonly PMNode[], from: number, at: { offset: number }, limit: number): number {
  const drawn = known.nodes;
  const { sizes, decorated } = known;
  const count = nodes.length;
  let offset = at.offset;
  let i = from;
  while (i < count && offset < limit && drawn[i] === nodes[i] && decorated[i] === 0) {
    offset += sizes[i];
    i++;
  }
  at.offset = offset;
  return i;
}

/**
 * Brings the top-level drawings up to date where their blocks or decorations changed.
 * False when the view's own walk must do it (nothing was left half done: a drawing updated
 * here already matches its block, which the view's walk takes as it is).
 */
function updateInPlace(top: Desc, view: EditorView, pos: number): { done: boolean; moved: boolean } {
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
    const kind = deco as unknown as { inline: boolean; widget: boolean };
    if (kind.inline || kind.widget) return none;
  }
  const lists = childLists(inner);
  const at = lists.map(() => 0);
  let local = 0;
  let moved = false;
  const nodes = doc.content.content;
  // The record holds when no drawing was damaged (a change the page made under it) since.
  const known = top.damage === 0 && last !== undefined && last.nodes.length === descs.length ? last : null;
  const record: DrawnRecord = known ?? { nodes, sizes: new Int32Array(descs.length), decorated: new Uint8Array(descs.length) };
  // Past any block (an integer, as every position here).
  const beyond = doc.content.size + 1;
  // Where the next decoration of this level or of a child's content starts: blocks before it
  // that are unchanged and were drawn without decorations are passed over.
  const nextDecoration = () => {
    let next = local < locals.length ? locals[local].from : beyond;
    for (let l = 0; l < lists.length; l++) if (at[l] < lists[l].length) next = Math.min(next, lists[l][at[l]] as number);
    return next;
  };
  let upcoming = nextDecoration();
  const cursor = { offset: 0 };
  for (let i = 0; i < descs.length; i++) {
    if (known) {
      i = passUnchanged(known, nodes, i, cursor, upcoming);
      if (i >= descs.length) break;
    }
    const offset = cursor.offset;
    const desc = descs[i];
    const child = nodes[i];
    const size = child.nodeSize;
    if (!known && offset < upcoming && desc.node === child && desc.damage === 0 && desc.outerDeco.length === 0 && desc.innerDeco === NO_DECORATIONS) {
      record.sizes[i] = size;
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
      const same = desc.node === child && desc.damage === 0 && sameOuter(outer, desc.outerDeco) && own.eq(desc.innerDeco);
      if (!same) {
        const before = desc.dom;
        if (!desc.update(child, outer, own, view, pos + offset)) return { done: false, moved };
        if (desc.dom !== before) moved = true;
      }
    }
    record.sizes[i] = size;
    record.decorated[i] = desc.outerDeco.length > 0 || desc.innerDeco !== NO_DECORATIONS ? 1 : 0;
    cursor.offset = end;
  }
  if (local < locals.length) return { done: false, moved };
  if (!moved) records.set(top, { ...record, nodes });
  return { done: !moved, moved };
}

function patchDrawingTree(view: EditorView) {
  if (patched) return;
  const docDesc = (view as unknown as { docView: Desc }).docView;
  const proto = Object.getPrototypeOf(docDesc) as Desc;
  const own = proto.updateChildren;
  const ownIgnore = proto.ignoreMutation;
  proto.ignoreMutation = function (this: Desc, mutation: Mutation) {
    if (!this.parent && mutation.type === "childList" && mutation.target === this.dom && onlyLayout(mutation.addedNodes) && onlyLayout(mutation.removedNodes)) return true;
    return ownIgnore.call(this, mutation);
  };
  proto.updateChildren = function (this: Desc, forView: EditorView, pos: number) {
    if (!this.parent && fastViews.has(forView) && this.node && this.node.childCount >= TOP_LEVEL_FAST_MIN) {
      const result = updateInPlace(this, forView, pos);
      if (result.done) return;
      // A drawing replaced its DOM: the view's walk puts the children in order again.
      if (result.moved) this.damage |= CHILD_LIST;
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

/** The drawing of a top-level block, as far as the stand-ins use it. */
export interface BlockDrawing {
  dom: Node;
  nodeDOM: Node;
  /** The block's own node view, when it has one. */
  spec?: object;
}

/** The drawings of the note's top-level blocks, in order (with a gap cursor among them, when shown). */
export function topLevelDrawings(view: EditorView): BlockDrawing[] {
  return (view as unknown as { docView: { children: BlockDrawing[] } }).docView.children;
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

interface Mutation {
  type: string;
  target: Node;
  addedNodes: NodeList;
  removedNodes: NodeList;
}

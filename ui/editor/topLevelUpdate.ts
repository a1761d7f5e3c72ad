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

/**
 * Brings the top-level drawings up to date where their blocks or decorations changed.
 * False when the view's own walk must do it (nothing was left half done: a drawing updated
 * here already matches its block, which the view's walk takes as it is).
 */
function updateInPlace(top: Desc, view: EditorView, pos: number): { done: boolean; moved: boolean } {
  const doc = top.node!;
  const descs = top.children;
  const none = { done: false, moved: false };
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
  let offset = 0;
  for (let i = 0; i < descs.length; i++) {
    const desc = descs[i];
    const child = doc.child(i);
    const end = offset + child.nodeSize;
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
    offset = end;
  }
  if (local < locals.length) return { done: false, moved };
  return { done: !moved, moved };
}

function patchDrawingTree(view: EditorView) {
  if (patched) return;
  const docDesc = (view as unknown as { docView: Desc }).docView;
  const proto = Object.getPrototypeOf(docDesc) as Desc;
  const own = proto.updateChildren;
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

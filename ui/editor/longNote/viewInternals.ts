import type { Node as PMNode } from "@tiptap/pm/model";
import { DecorationSet, type Decoration, type EditorView } from "@tiptap/pm/view";

// prosemirror-view's internals that a long note's mechanisms read and change, all of them
// here and nowhere else: the view's drawing tree (its "view descs"), the insides of its
// decoration sets and the prototype of its drawings. They are those of the version pinned in
// package.json; viewInternals.test.ts checks each on a real view, so a new version that
// changes them fails there first.

/** The parts of a drawing in the view's tree read here. */
export interface ViewDesc {
  node: PMNode | null;
  dom: Node;
  parent: ViewDesc | null | undefined;
  children: ViewDesc[];
  /** What changed under the drawing since it was drawn (the view's damage flags). */
  damage: number;
  outerDeco: readonly Decoration[];
  innerDeco: DecorationSource;
  update(node: PMNode, outer: readonly Decoration[], inner: DecorationSource, view: EditorView, pos: number): boolean;
  updateChildren(view: EditorView, pos: number): void;
  /** The page's point at `pos`, counted from the start of the drawing's content. */
  domFromPos(pos: number, side: number): { node: Node; offset: number };
  ignoreMutation(mutation: ViewMutation): boolean;
}

/** A decoration set or group, as the view hands them down its tree. */
export interface DecorationSource {
  forChild(offset: number, child: PMNode): DecorationSource;
  locals(node: PMNode): readonly Decoration[];
  eq(other: DecorationSource): boolean;
  // A set's children: start, end and set of each child holding decorations, in order.
  children?: (number | DecorationSource)[];
  // A group's sets.
  members?: DecorationSource[];
}

/** A change of the page the view's observer hands its drawings. */
export interface ViewMutation {
  type: string;
  target: Node;
  addedNodes: NodeList;
  removedNodes: NodeList;
}

/** The drawing of a top-level block, as the stand-ins use it. */
export interface BlockDrawing {
  dom: Node;
  nodeDOM: Node;
  /** The block's own node view, when it has one. */
  spec?: object;
}

/** What a drawing without decorations holds as its inner ones. */
export const NO_DECORATIONS = DecorationSet.empty as unknown as DecorationSource;

/** The damage flag that has the view put a drawing's children's DOM in order again. */
export const DAMAGE_CHILD_LIST = 2;

/** The drawing of the whole note. */
export function docViewOf(view: EditorView): ViewDesc {
  return (view as unknown as { docView: ViewDesc }).docView;
}

/** The drawings of the note's top-level blocks, in order (with a gap cursor among them, when shown). */
export function topLevelDrawings(view: EditorView): BlockDrawing[] {
  return (view as unknown as { docView: { children: BlockDrawing[] } }).docView.children;
}

/** The sorted child lists of a decoration source's sets (one per set). */
export function childLists(source: DecorationSource): (number | DecorationSource)[][] {
  if (source.members) return source.members.flatMap(childLists);
  return source.children && source.children.length > 0 ? [source.children] : [];
}

/** What a decoration draws (its type, internal): two that draw the same are equal. */
export function decorationType(deco: Decoration): { eq(other: unknown): boolean } {
  return (deco as unknown as { type: { eq(other: unknown): boolean } }).type;
}

/** Whether a decoration is inline or a widget, not of a whole node. */
export function isInlineOrWidget(deco: Decoration): boolean {
  const kind = deco as unknown as { inline: boolean; widget: boolean };
  return kind.inline || kind.widget;
}

/** The prototype shared by the view's node drawings (the whole note's among them). */
export function nodeDrawingPrototype(view: EditorView): ViewDesc {
  return Object.getPrototypeOf(docViewOf(view)) as ViewDesc;
}

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { Schema } from "@tiptap/pm/model";
import { EditorState, Plugin } from "@tiptap/pm/state";
import { Decoration, DecorationSet, EditorView, type NodeView } from "@tiptap/pm/view";
import { afterEach, describe, expect, it } from "vitest";
import {
  childLists,
  DAMAGE_CHILD_LIST,
  decorationType,
  docViewOf,
  isInlineOrWidget,
  NO_DECORATIONS,
  nodeDrawingPrototype,
  topLevelDrawings,
  type ViewDesc,
} from "./viewInternals";

// The long note's mechanisms lean on these internals of the pinned prosemirror-view: each is
// checked here on a real view, so that a version that changes one fails here, not in a note.

const schema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: { group: "block", content: "text*", toDOM: () => ["p", 0] },
    figure: { group: "block", atom: true, toDOM: () => ["figure"] },
    text: {},
  },
});

const doc = schema.node("doc", null, [
  schema.node("paragraph", null, schema.text("one")),
  schema.node("paragraph", null, schema.text("two")),
  schema.node("figure"),
  schema.node("paragraph", null, schema.text("three")),
]);

// Block starts: 0 (one), 5 (two), 10 (figure), 11 (three).
const decorations = (build: (state: EditorState) => Decoration[]) =>
  new Plugin({ props: { decorations: (state) => DecorationSet.create(state.doc, build(state)) } });

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

function makeView(plugins: Plugin[] = [], nodeViews: Record<string, () => NodeView> = {}) {
  const place = document.createElement("div");
  document.body.appendChild(place);
  view = new EditorView(place, { state: EditorState.create({ doc, plugins }), nodeViews });
  return view;
}

describe("the view's drawing tree", () => {
  it("has the note's drawing with a drawing per top-level block, in order", () => {
    const view = makeView();
    const top = docViewOf(view);
    expect(top.node).toBe(view.state.doc);
    expect(top.dom).toBe(view.dom);
    // The note's drawing is the one without a parent.
    expect(top.parent).toBeFalsy();
    expect(top.damage).toBe(0);
    expect(top.children).toHaveLength(doc.childCount);
    top.children.forEach((child: ViewDesc, index) => {
      expect(child.node).toBe(doc.child(index));
      expect(child.parent).toBe(top);
      expect(child.dom.parentNode).toBe(view.dom);
      expect(child.damage).toBe(0);
      expect(child.outerDeco).toEqual([]);
      expect(child.innerDeco).toBe(NO_DECORATIONS);
    });
    expect(topLevelDrawings(view)).toBe(top.children);
    for (const drawing of topLevelDrawings(view)) expect(drawing.nodeDOM).toBe(drawing.dom);
  });

  it("finds the page's point in a block's text from the block's drawing, as the view does", () => {
    const view = makeView();
    // "two" starts at 6; its drawing's content starts there.
    const drawing = docViewOf(view).children[1];
    for (const side of [-1, 1]) {
      const point = drawing.domFromPos(2, side);
      expect(point.node).toBe(view.domAtPos(8, side).node);
      expect(point.node.nodeType).toBe(Node.TEXT_NODE);
      expect(point.offset).toBe(2);
    }
  });

  it("keeps the update, the walk and the mutation check on the drawings' shared prototype", () => {
    const view = makeView();
    const proto = nodeDrawingPrototype(view);
    expect(Object.getPrototypeOf(docViewOf(view).children[0])).toBe(proto);
    for (const method of ["update", "updateChildren", "ignoreMutation"] as const)
      expect(proto[method]).toBeTypeOf("function");
    expect(proto.updateChildren.length).toBe(2);
    expect(proto.update.length).toBe(5);
  });

  it("holds a node view as the drawing's spec", () => {
    const made: NodeView[] = [];
    const view = makeView([], {
      figure: () => {
        const own = { dom: document.createElement("div") };
        made.push(own);
        return own;
      },
    });
    const drawing = topLevelDrawings(view)[2];
    expect(drawing.spec).toBe(made[0]);
    expect(drawing.dom).toBe(made[0].dom);
  });

  it("redraws a drawing's children in order when its child list is damaged", () => {
    const source = readFileSync(
      join(dirname(createRequire(import.meta.url).resolve("prosemirror-view")), "index.js"),
      "utf8",
    );
    expect(source).toContain(`this.damage & ${DAMAGE_CHILD_LIST} /* Damage.ChildList */`);
  });
});

describe("the view's decorations", () => {
  it("hands each block its node decorations and the sets inside it", () => {
    const view = makeView([
      decorations(() => [Decoration.node(5, 10, { class: "x" }), Decoration.inline(12, 14, { class: "y" })]),
    ]);
    const top = docViewOf(view);
    const inner = top.innerDeco;
    expect(inner.locals(view.state.doc).map((deco) => [deco.from, deco.to])).toEqual([[5, 10]]);
    const lists = childLists(inner);
    expect(lists).toHaveLength(1);
    expect(lists[0].slice(0, 2)).toEqual([11, 18]);
    expect(inner.forChild(11, doc.child(3)).eq(inner.forChild(11, doc.child(3)))).toBe(true);
    expect(top.children[1].outerDeco.map((deco) => deco.from)).toEqual([5]);
    expect(top.children[3].innerDeco).not.toBe(NO_DECORATIONS);
  });

  it("groups the sets of several plugins", () => {
    const view = makeView([
      decorations(() => [Decoration.inline(1, 3, {})]),
      decorations(() => [Decoration.inline(12, 14, {})]),
    ]);
    const inner = docViewOf(view).innerDeco;
    expect(inner.members).toHaveLength(2);
    expect(childLists(inner).map((list) => list[0])).toEqual([0, 11]);
  });

  it("tells a decoration's kind and what it draws", () => {
    const node = Decoration.node(0, 5, { class: "a" });
    expect(isInlineOrWidget(node)).toBe(false);
    expect(isInlineOrWidget(Decoration.inline(1, 2, {}))).toBe(true);
    expect(isInlineOrWidget(Decoration.widget(1, document.createElement("span")))).toBe(true);
    expect(decorationType(node).eq(decorationType(Decoration.node(5, 10, { class: "a" })))).toBe(true);
    expect(decorationType(node).eq(decorationType(Decoration.node(0, 5, { class: "b" })))).toBe(false);
  });
});

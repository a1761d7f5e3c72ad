import type { Editor } from "@tiptap/core";
import type { Transaction } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { KeptBlocks } from "./keptBlocks";
import { createTestEditor, destroyTestEditor, positionOf } from "../testing/editorHelpers";

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

/** The texts of the top-level blocks a set holds, in order; "?" for a range that is not one block. */
function texts(set: KeptBlocks, editorState = editor.state): string[] {
  return set.ranges.map(({ from, to }) => {
    const $from = editorState.doc.resolve(from);
    const node = $from.depth === 0 ? $from.nodeAfter : null;
    return node && from + node.nodeSize === to ? node.textContent : "?";
  });
}

/** All the top-level blocks of the note, as ranges. */
function allBlocks(): KeptBlocks {
  const ranges: { from: number; to: number }[] = [];
  editor.state.doc.forEach((node, pos) => ranges.push({ from: pos, to: pos + node.nodeSize }));
  return KeptBlocks.of(ranges);
}

const cases: { name: string; change: (e: Editor) => Transaction; kept: string[] }[] = [
  {
    name: "a key in a block keeps it, the blocks after it moved",
    change: (e) => e.state.tr.insertText("字", positionOf(e, "bb", 1)),
    kept: ["aa", "b字b", "cc", "dd"],
  },
  {
    name: "a block added before keeps the others",
    change: (e) => e.state.tr.insert(0, e.schema.nodes.paragraph.create(null, e.schema.text("new"))),
    kept: ["aa", "bb", "cc", "dd"],
  },
  {
    name: "a block split in two is no longer kept",
    change: (e) => e.state.tr.split(positionOf(e, "bb", 1)),
    kept: ["aa", "cc", "dd"],
  },
  {
    name: "two blocks joined are no longer kept",
    change: (e) => e.state.tr.join(positionOf(e, "cc") - 1),
    kept: ["aa", "dd"],
  },
  {
    name: "a deleted block is gone",
    change: (e) => e.state.tr.delete(positionOf(e, "cc") - 1, positionOf(e, "cc") + 3),
    kept: ["aa", "bb", "dd"],
  },
  // Its ends were replaced: it is a new block (the window keeps the ends of every change anew).
  {
    name: "a block turned into another kind is a new block",
    change: (e) =>
      e.state.tr.setBlockType(positionOf(e, "dd"), positionOf(e, "dd"), e.schema.nodes.heading, { level: 2 }),
    kept: ["aa", "bb", "cc"],
  },
];

describe("kept blocks", () => {
  it.each(cases)("$name", ({ change, kept }) => {
    editor = createTestEditor("aa\n\nbb\n\ncc\n\ndd");
    const before = allBlocks();
    const tr = change(editor);
    const mapped = before.map(tr);
    editor.view.dispatch(tr);
    expect(texts(mapped)).toEqual(kept);
  });

  it("is itself when nothing moved, and adds a block once", () => {
    editor = createTestEditor("aa\n\nbb\n\ncc");
    const set = KeptBlocks.of([{ from: 0, to: 4 }]);
    expect(set.map(editor.state.tr.insertText("x", positionOf(editor, "cc")))).toBe(set);
    const more = set.add(8, 12);
    expect(more.add(8, 12)).toBe(more);
    expect(more.add(4, 8).ranges.map((range) => range.from)).toEqual([0, 4, 8]);
    expect([more.has(8, 12), more.has(4, 8), more.has(8, 11)]).toEqual([true, false, false]);
  });
});

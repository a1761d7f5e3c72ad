import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import type { DecorationSet } from "@tiptap/pm/view";
import { afterEach, describe, expect, it } from "vitest";
import { blockWindowKey, OPENING_BLOCKS } from "./blockWindow";
import { LONG_NOTE_BLOCKS as BLOCK_WINDOW_MIN } from "./limits";
import { getMarkdown } from "../markdown/noteMarkdown";
import { blockElement } from "./standIns";
import { isWindowed, standsIn } from "../testing/longNoteProbes";
import { createTestEditor, destroyTestEditor, positionOf } from "../testing/editorHelpers";

// Blocks of every top-level kind, numbered so that each block's text is its own.
function note(sections: number): string {
  const parts: string[] = [];
  for (let i = 0; i < sections; i++) {
    parts.push(
      `## 第 ${i} 节`,
      `段落 ${i}，有 **粗体** 和 $x_${i}$。`,
      `- 条目 ${i}\n  - 子条目 ${i}`,
      `- [ ] 任务 ${i}`,
      `> 引用 ${i}`,
      "```js\nconst v = " + i + ";\n```",
      `| a | b |\n| --- | --- |\n| 格 ${i} | x |`,
      "$$\n" + `y_{${i}}` + "\n$$",
      "---",
    );
  }
  return parts.join("\n\n") + "\n\n最后一段。\n";
}

/** The elements in the page. */
const shown = (editor: Editor) => [...editor.view.dom.children] as HTMLElement[];
const standIns = (editor: Editor) =>
  [...Array(editor.state.doc.childCount).keys()].filter((index) => standsIn(editor.view, index));
/** Whether top-level block `index` is drawn in full. */
const inFull = (editor: Editor, index: number) =>
  !standsIn(editor.view, index) && blockElement(editor.view, index) !== null;
/** The element of block `index`, drawn in full. */
const drawn = (editor: Editor, index: number) => {
  expect(inFull(editor, index)).toBe(true);
  return blockElement(editor.view, index)!;
};
const blockIndex = (editor: Editor, pos: number) => editor.state.doc.resolve(pos).index(0);

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

describe("a long note in the page", { timeout: 60_000 }, () => {
  const long = note(60);

  it("draws the blocks it opens on and the last one; the others stand in, a run shown as one", () => {
    editor = createTestEditor(long);
    const count = editor.state.doc.childCount;
    expect(count).toBeGreaterThan(BLOCK_WINDOW_MIN);
    expect(isWindowed(editor)).toBe(true);
    for (const index of [0, OPENING_BLOCKS - 1, count - 1]) expect(inFull(editor, index)).toBe(true);
    expect(inFull(editor, OPENING_BLOCKS)).toBe(false);
    expect(standIns(editor)).toHaveLength(count - OPENING_BLOCKS - 1);
    // One element of the run between the opening blocks and the last is in the page, for all of it.
    expect(shown(editor)).toHaveLength(OPENING_BLOCKS + 2);
    expect(blockElement(editor.view, OPENING_BLOCKS)).toBeNull();
    const tail = blockElement(editor.view, count - 2)!;
    expect(tail.classList.contains("block-stand-in")).toBe(true);
    expect(shown(editor)[OPENING_BLOCKS]).toBe(tail);
    expect(parseFloat(tail.style.height)).toBeGreaterThan(40 * (count - OPENING_BLOCKS - 2));
    // What is in the page is in the order of the blocks.
    expect(shown(editor)).toEqual(
      [...Array(OPENING_BLOCKS).keys(), count - 2, count - 1].map((index) => blockElement(editor.view, index)),
    );
    // The document is whole: the note reads back as a whole editor writes it.
    expect(getMarkdown(editor)).toBe(getMarkdown(createReference(long)));
  });

  it("takes stand-ins out of the page and back without the editor reading it as an edit", async () => {
    editor = createTestEditor(long);
    const before = editor.state.doc;
    let edits = 0;
    editor.on("update", () => (edits += 1));
    editor.view.dispatch(editor.state.tr.setMeta(blockWindowKey, { first: 300, last: 340 }));
    editor.view.dispatch(editor.state.tr.setMeta(blockWindowKey, { first: 0, last: 40 }));
    // The view reads what changed in the page a moment later.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(edits).toBe(0);
    expect(editor.state.doc).toBe(before);
    expect(inFull(editor, 320)).toBe(false);
    expect(drawn(editor, 20).textContent).toBe(editor.state.doc.child(20).textContent);
  });

  it("draws the block of the selection, wherever it goes", () => {
    editor = createTestEditor(long);
    const far = positionOf(editor, "段落 40");
    editor.commands.setTextSelection(far);
    const index = blockIndex(editor, far);
    expect(inFull(editor, index)).toBe(true);
    expect(drawn(editor, index).textContent).toContain("段落 40");
    // A range keeps both of its ends drawn.
    const to = positionOf(editor, "引用 50");
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, far, to)));
    expect(inFull(editor, blockIndex(editor, to))).toBe(true);
  });

  it("keeps edits of blocks drawn or standing in, draws what was edited, and moves the drawn run on request", () => {
    editor = createTestEditor(long);
    const hidden = positionOf(editor, "引用 30", 1);
    expect(inFull(editor, blockIndex(editor, hidden))).toBe(false);
    editor.view.dispatch(editor.state.tr.insertText("（改）", hidden));
    // An edited block is drawn, with the edit.
    expect(drawn(editor, blockIndex(editor, hidden)).textContent).toBe("引（改）用 30");
    editor.commands.setTextSelection(positionOf(editor, "段落 2"));
    editor.commands.insertContent("开头");
    expect(drawn(editor, blockIndex(editor, positionOf(editor, "段落 2"))).textContent).toContain("开头段落 2");
    expect(getMarkdown(editor)).toContain("> 引（改）用 30");

    editor.view.dispatch(editor.state.tr.setMeta(blockWindowKey, { first: 300, last: 340 }));
    for (const index of [299, 341]) expect(inFull(editor, index)).toBe(false);
    for (const index of [300, 320, 340]) expect(inFull(editor, index)).toBe(true);
    expect(drawn(editor, 330).textContent).toBe(editor.state.doc.child(330).textContent);
    // The opening blocks stand in now, but the one holding the selection.
    expect(inFull(editor, 60)).toBe(false);
    const edited = getMarkdown(createReference(long))
      .replace("> 引用 30", "> 引（改）用 30")
      .replace("段落 2，", "开头段落 2，");
    expect(getMarkdown(editor)).toBe(edited);
  });

  it("tells the view of a change for one drawing only: typing meets none of its decorations", () => {
    editor = createTestEditor(long);
    const shownNow = () => {
      const plugin = editor.state.plugins.find((candidate) => candidate.spec.key === blockWindowKey)!;
      return (plugin.props.decorations!.call(plugin, editor.state) as DecorationSet | undefined)?.find() ?? [];
    };
    expect(shownNow()).toHaveLength(0);
    editor.view.dispatch(editor.state.tr.setMeta(blockWindowKey, { first: 200, last: 260 }));
    expect(inFull(editor, 230)).toBe(true);
    expect(shownNow()).toHaveLength(0);
    editor.commands.setTextSelection(positionOf(editor, "段落 25", 1));
    editor.commands.insertContent("字");
    expect(shownNow()).toHaveLength(0);
    expect(inFull(editor, 230)).toBe(true);
    expect(inFull(editor, 199)).toBe(false);
  });

  it("keeps both halves of a block split with Enter drawn, and the block joined again", () => {
    editor = createTestEditor(long);
    const at = positionOf(editor, "段落 5", 2);
    const index = blockIndex(editor, at);
    editor.commands.setTextSelection(at);
    editor.commands.splitBlock();
    expect([drawn(editor, index).textContent, drawn(editor, index + 1).textContent.slice(0, 4)]).toEqual([
      "段落",
      " 5，有",
    ]);
    editor.commands.joinBackward();
    expect(inFull(editor, index)).toBe(true);
    expect(drawn(editor, index).textContent).toContain("段落 5，有");
  });

  it("draws what is left of a note cut short", () => {
    editor = createTestEditor(long);
    editor.commands.setTextSelection(positionOf(editor, "段落 59"));
    editor.commands.selectParentNode();
    editor.view.dispatch(editor.state.tr.delete(positionOf(editor, "段落 1") - 1, editor.state.selection.from));
    expect(standIns(editor)).toHaveLength(0);
    for (const text of ["段落 0", "段落 59", "引用 59", "最后一段。"])
      expect(editor.view.dom.textContent).toContain(text);
  });
});

describe("a note of ordinary length", () => {
  it("draws all its blocks", () => {
    editor = createTestEditor(note(10));
    expect(editor.state.doc.childCount).toBeLessThan(BLOCK_WINDOW_MIN);
    expect(isWindowed(editor)).toBe(false);
    expect(standIns(editor)).toHaveLength(0);
  });
});

function createReference(text: string): Editor {
  const reference = createTestEditor(text);
  references.push(reference);
  return reference;
}
const references: Editor[] = [];
afterEach(() => references.splice(0).forEach(destroyTestEditor));

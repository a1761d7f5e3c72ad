import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { DecorationSet } from "@tiptap/pm/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createTestEditor, destroyTestEditor, positionOf } from "../testing/editorHelpers";
import { LONG_NOTE_BLOCKS as TOP_LEVEL_FAST_MIN } from "./limits";
import { updateTopLevelOnlyWhereChanged } from "./topLevelUpdate";

// Sections of paragraphs, headings, lists and coloured code, numbered so each text is its own.
function note(sections: number): string {
  const parts: string[] = [];
  for (let i = 0; i < sections; i++) {
    parts.push(
      `## 节 ${i}`,
      `段落 ${i}，有 **粗体**。`,
      `- 条目 ${i}`,
      "```js\nconst v" + i + " = " + i + ";\n```",
      `尾段 ${i}`,
    );
  }
  return parts.join("\n\n") + "\n";
}

const at = (editor: Editor, text: string, offset = 0) => positionOf(editor, text, offset);

/** Appends to the text of the paragraph holding `start` in the page, then has the editor read it. */
function changeInPage(editor: Editor, start: string) {
  const paragraph = [...editor.view.dom.querySelectorAll("p")].find((element) => element.textContent!.includes(start))!;
  (paragraph.firstChild as Text).data += "改";
  (editor.view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
  expect(editor.state.doc.textContent).toContain("改");
}

// Each step is done to both editors; the one taking the view's own walk is the reference.
const steps: { name: string; run: (editor: Editor) => void }[] = [
  {
    name: "a key in a block standing in",
    run: (e) => e.view.dispatch(e.state.tr.insertText("字", at(e, "段落 50", 2))),
  },
  { name: "the caret in a paragraph", run: (e) => e.commands.setTextSelection(at(e, "段落 52", 2)) },
  { name: "a key there", run: (e) => e.view.dispatch(e.state.tr.insertText("字")) },
  { name: "another key", run: (e) => e.view.dispatch(e.state.tr.insertText("b")) },
  { name: "text changed in the page and read back", run: (e) => changeInPage(e, "52，有") },
  { name: "a key after it", run: (e) => e.view.dispatch(e.state.tr.insertText("c")) },
  {
    name: "a key in coloured code",
    run: (e) =>
      e
        .chain()
        .setTextSelection(at(e, "const v60 = 60", 14))
        .insertContent(" + 1")
        .run(),
  },
  {
    name: "a key in coloured code near the top",
    run: (e) => e.view.dispatch(e.state.tr.insertText("2", at(e, "const v3 = 3", 12))),
  },
  {
    name: "Enter splits a block",
    run: (e) =>
      e
        .chain()
        .setTextSelection(at(e, "尾段 70", 2))
        .splitBlock()
        .run(),
  },
  {
    name: "Backspace joins it again",
    run: (e) =>
      e
        .chain()
        .setTextSelection(at(e, "70", 0))
        .joinBackward()
        .run(),
  },
  {
    name: "Enter in a list item makes another",
    run: (e) =>
      e
        .chain()
        .setTextSelection(at(e, "条目 75", 4))
        .splitListItem("listItem")
        .run(),
  },
  {
    name: "a paragraph becomes a heading",
    run: (e) => e.chain().setTextSelection(at(e, "尾段 80")).setNode("heading", { level: 3 }).run(),
  },
  {
    name: "bold over part of a paragraph",
    run: (e) =>
      e
        .chain()
        .setTextSelection({ from: at(e, "段落 90"), to: at(e, "段落 90", 2) })
        .toggleBold()
        .run(),
  },
  {
    name: "the code's language changes",
    run: (e) =>
      e.chain().setTextSelection(at(e, "const v95")).updateAttributes("codeBlock", { language: "python" }).run(),
  },
  {
    name: "blocks pasted",
    run: (e) =>
      e
        .chain()
        .setTextSelection(at(e, "尾段 30", 1))
        .insertContent("<p>一</p><p>二</p><pre><code>x = 1</code></pre>")
        .run(),
  },
  {
    name: "a range across blocks deleted",
    run: (e) => e.view.dispatch(e.state.tr.delete(at(e, "段落 10", 1), at(e, "尾段 12", 1))),
  },
  { name: "undo", run: (e) => e.commands.undo() },
  { name: "redo", run: (e) => e.commands.redo() },
  {
    name: "the caret far away",
    run: (e) => e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, at(e, "尾段 5")))),
  },
  {
    name: "a key in the block the caret went to",
    run: (e) => e.view.dispatch(e.state.tr.insertText("末", at(e, "尾段 5", 1))),
  },
  // Changes to blocks drawn in full away from the caret: the blocks they change are known
  // from the steps alone.
  {
    name: "bold where the caret is not",
    run: (e) =>
      e.view.dispatch(e.state.tr.addMark(at(e, "段落 20"), at(e, "段落 20", 2), e.schema.marks.bold.create())),
  },
  {
    name: "bold taken off there",
    run: (e) => e.view.dispatch(e.state.tr.removeMark(at(e, " 20，有", -2), at(e, " 20，有"))),
  },
  {
    name: "a block's attribute set alone",
    run: (e) => e.view.dispatch(e.state.tr.setNodeAttribute(at(e, "节 21") - 1, "level", 4)),
  },
  { name: "a key drawn on its own", run: (e) => e.view.dispatch(e.state.tr.insertText("e")) },
  {
    name: "bold, then a long text before it, drawn at once",
    run: (e) => {
      const [near, far] = [at(e, "段落 22", 1), at(e, "尾段 23", 1)];
      const first = e.state.apply(e.state.tr.addMark(far, far + 1, e.schema.marks.bold.create()));
      e.view.updateState(first.apply(first.tr.insertText("长".repeat(300), near)));
    },
  },
  { name: "a key after them", run: (e) => e.view.dispatch(e.state.tr.insertText("d")) },
];

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach(destroyTestEditor);
  editors = [];
  vi.restoreAllMocks();
});

describe("a long note's top-level blocks, updated only where changed", { timeout: 60_000 }, () => {
  it("draws every step exactly as the view's own walk does", () => {
    const text = note(100);
    const [fast, reference] = (editors = [createTestEditor(text), createTestEditor(text)]);
    updateTopLevelOnlyWhereChanged(reference.view, false);
    expect(fast.state.doc.childCount).toBeGreaterThan(TOP_LEVEL_FAST_MIN);
    for (const { name, run } of steps) {
      run(fast);
      run(reference);
      expect(JSON.stringify(fast.state.doc.toJSON()), name).toBe(JSON.stringify(reference.state.doc.toJSON()));
      expect(fast.view.dom.innerHTML, name).toBe(reference.view.dom.innerHTML);
    }
  });

  it("meets only the changed block and the decorated ones on a key, not every block", () => {
    const [editor] = (editors = [createTestEditor(note(100))]);
    // Keys go where the caret is, a block drawn in full.
    const key = () => editor.view.dispatch(editor.state.tr.insertText("字"));
    editor.commands.setTextSelection(at(editor, "段落 50", 2));
    const lookups = vi.spyOn(DecorationSet.prototype, "forChild");
    key();
    const fastLookups = lookups.mock.calls.length;
    updateTopLevelOnlyWhereChanged(editor.view, false);
    lookups.mockClear();
    key();
    // Each code block carries its colours: 100 of the note's 500 blocks.
    expect(fastLookups).toBeLessThan(editor.state.doc.childCount / 4);
    expect(lookups.mock.calls.length).toBeGreaterThan(editor.state.doc.childCount);
  });
});

import type { Editor } from "@tiptap/core";
import { TextSelection, type Transaction } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { getMarkdown } from "./markdown/noteMarkdown";
import { createTestEditor, destroyTestEditor, placeCursor, positionOf } from "./testing/editorHelpers";

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

/** The change a typed key makes, as read back from the page with the caret at `caretAt`. */
function typed(text: string, caretAt: (at: number) => number, tag?: (tr: Transaction) => void): void {
  const at = editor.state.selection.from;
  const tr = editor.state.tr.insert(at, editor.schema.text(text));
  tr.setSelection(TextSelection.create(tr.doc, caretAt(at)));
  tag?.(tr);
  editor.view.dispatch(tr);
}

describe("the caret after typed text", () => {
  it("moves behind text a key put in front of it, so the next keys follow it", () => {
    editor = createTestEditor("前一段\n\n后一段");
    placeCursor(editor, positionOf(editor, "前一段", 3));
    editor.commands.splitBlock();
    typed("/", (at) => at);
    expect(editor.state.selection.from).toBe(positionOf(editor, "/", 1));
    editor.commands.insertContent("todo");
    expect(getMarkdown(editor)).toBe("前一段\n\n/todo\n\n后一段");
    // The correction is not a step of its own: one undo takes the typing away.
    editor.commands.undo();
    editor.commands.undo();
    expect(getMarkdown(editor)).toBe("前一段\n\n后一段");
  });

  const leftAlone: { name: string; caretAt: (at: number) => number; tag?: (tr: Transaction) => void }[] = [
    { name: "a caret read behind the text", caretAt: (at) => at + 2 },
    { name: "text in an input method's composition", caretAt: (at) => at, tag: (tr) => tr.setMeta("composition", 1) },
    { name: "a paste", caretAt: (at) => at, tag: (tr) => tr.setMeta("uiEvent", "paste") },
  ];
  it.each(leftAlone)("leaves $name where it is", ({ caretAt, tag }) => {
    editor = createTestEditor("一段");
    placeCursor(editor, positionOf(editor, "一段", 1));
    const at = editor.state.selection.from;
    typed("一项", caretAt, tag);
    expect(editor.state.selection.from).toBe(caretAt(at));
  });

  it("leaves text put somewhere other than the caret", () => {
    editor = createTestEditor("一段");
    placeCursor(editor, positionOf(editor, "一段", 2));
    const caret = editor.state.selection.from;
    editor.view.dispatch(editor.state.tr.insert(positionOf(editor, "一段"), editor.schema.text("前")));
    expect(editor.state.selection.from).toBe(caret + 1);
    expect(getMarkdown(editor)).toBe("前一段");
  });
});

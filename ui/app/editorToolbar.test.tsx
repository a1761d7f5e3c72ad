import { describe, expect, it } from "vitest";
import { renderNoteEditor } from "../editor/testing/renderNoteEditor";
import { editorToolbar } from "./editorToolbar";

describe("NoteEditor shell", { timeout: 20_000 }, () => {
  it("holds the assistant's toolbar above the scrolling pane", async () => {
    await renderNoteEditor({ content: "x", toolbar: editorToolbar });
    const shell = document.querySelector(".tiptap-editor-shell")!;
    expect(shell.firstElementChild).toHaveAttribute("aria-label", "AI 快捷操作");
    expect(shell.children[1]).toHaveClass("tiptap-editor");
  });
});

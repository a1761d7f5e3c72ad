import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { editorBridge, mathDialogBridge } from "./editorBridge";
import { getMarkdown } from "./markdown/noteMarkdown";
import { CODE_THEME_LINK_ID } from "./useCodeHighlightTheme";
import { LONG_NOTE_REPORT_DELAY_MS } from "./longNote/changeReporter";
import { LONG_NOTE_SIZE } from "./longNote/limits";
import { openWithCaretAtEnd } from "./createdNote";
import { takeEditorText } from "./NoteEditor";
import { renderNoteEditor, reportsDelivered } from "./testing/renderNoteEditor";

afterEach(() => {
  document.documentElement.removeAttribute("data-theme");
  localStorage.clear();
});

describe("NoteEditor", { timeout: 20_000 }, () => {
  it("reports the canonical text once built and the whole note after every change", async () => {
    const onChange = vi.fn();
    const { editor } = await renderNoteEditor({ content: "_i_ text", onChange });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenLastCalledWith("*i* text\n", "a.md::1");
    act(() => {
      editor().commands.insertContentAt(editor().state.doc.content.size - 1, " more");
      editor().commands.insertContentAt(editor().state.doc.content.size - 1, "!");
    });
    // Reported once painted, the changes of the frame together.
    expect(onChange).toHaveBeenCalledTimes(1);
    await reportsDelivered();
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(onChange).toHaveBeenLastCalledWith("*i* text more!\n", "a.md::1");
    expect(document.querySelector(".tiptap-editor-shell .tiptap-editor .ProseMirror.prose-editor")).toHaveAttribute(
      "spellcheck",
      "true",
    );
  });

  it("builds a new editor for a new document key, with fresh history", async () => {
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: "one", documentKey: "a.md::1", onChange });
    const first = view.editor();
    act(() => {
      first.commands.insertContent("x");
    });
    await view.rerender({ content: "two", documentKey: "a.md::2" });
    const second = view.editor();
    expect(second).not.toBe(first);
    expect(first.isDestroyed).toBe(true);
    expect(getMarkdown(second)).toBe("two");
    expect(second.can().undo()).toBe(false);
    expect(onChange).toHaveBeenLastCalledWith("two\n", "a.md::2");
    // Same key, new content: the text is read only when an editor is built.
    await view.rerender({ content: "three" });
    expect(view.editor()).toBe(second);
    expect(getMarkdown(second)).toBe("two");
  });

  it("a new render of the same note changes nothing in the editor (a caret the page just moved stays)", async () => {
    const view = await renderNoteEditor({ content: "one two", documentKey: "a.md::1" });
    const editor = view.editor();
    const changes = vi.fn();
    editor.on("transaction", changes);
    await view.rerender({ noteTitle: "别的标题" });
    await view.rerender({ noteTitle: "又一个" });
    expect(view.editor()).toBe(editor);
    expect(changes).not.toHaveBeenCalled();
  });

  it("a rebuilt editor keeps the focus, and the selection when it shows the same document", async () => {
    const view = await renderNoteEditor({ content: "one two", documentKey: "a.md::1" });
    act(() => {
      view.editor().view.focus();
      view.editor().commands.setTextSelection({ from: 2, to: 4 });
    });
    await view.rerender({ documentKey: "f/a.md::2" });
    expect(view.editor().view.hasFocus()).toBe(true);
    expect(view.editor().state.selection.toJSON()).toEqual({ type: "text", anchor: 2, head: 4 });
    await view.rerender({ content: "other", documentKey: "b.md::3" });
    expect(view.editor().view.hasFocus()).toBe(true);
    expect(view.editor().state.selection.from).not.toBe(2);
    // Without the focus there is nothing to hand over: a control outside keeps it.
    const outside = document.body.appendChild(document.createElement("input"));
    act(() => outside.focus());
    await view.rerender({ documentKey: "b.md::4" });
    expect(view.editor().view.hasFocus()).toBe(false);
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });

  it.each<[string, string, number]>([
    ["a heading", "# 标题\n\n正文", 1],
    ["a table", "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n后文", 4],
    ["a rule before the text", "---\n\n正文", 2],
  ])("an opened note takes the keys at the start of its first text block (%s)", async (_label, content, caret) => {
    const view = await renderNoteEditor({ content, documentKey: "n.md::1" });
    expect(view.editor().view.hasFocus()).toBe(true);
    expect(view.editor().state.selection.toJSON()).toEqual({ type: "text", anchor: caret, head: caret });
  });

  it("a note just created takes the keys at the end of its text, below its title; only that note", async () => {
    openWithCaretAtEnd("/v/未命名.md");
    const view = await renderNoteEditor({ content: "# 未命名\n\n", documentKey: "/v/其他.md::1" });
    expect(view.editor().state.selection.toJSON()).toEqual({ type: "text", anchor: 1, head: 1 });
    // From inside another note, as Ctrl+N is used.
    await view.rerender({ content: "# 未命名\n\n", documentKey: "/v/未命名.md::2" });
    const editor = view.editor();
    expect(editor.view.hasFocus()).toBe(true);
    const { selection, doc } = editor.state;
    expect(selection.empty).toBe(true);
    expect(selection.$head.parent.type.name).toBe("paragraph");
    expect(selection.head).toBe(doc.content.size - 1);
    act(() => void editor.commands.insertContent("第一句"));
    expect(getMarkdown(editor)).toBe("# 未命名\n\n第一句");
    // Opened again later: at the start, as any note.
    await view.rerender({ documentKey: "/v/未命名.md::3" });
    expect(view.editor().state.selection.toJSON()).toEqual({ type: "text", anchor: 1, head: 1 });
  });

  it.each<[string, () => () => void]>([
    [
      "a dialog is open",
      () => {
        const dialog = document.body.appendChild(document.createElement("div"));
        dialog.setAttribute("aria-modal", "true");
        return () => dialog.remove();
      },
    ],
    [
      "the sidebar has the focus",
      () => {
        const row = document.body.appendChild(document.createElement("button"));
        row.focus();
        return () => row.remove();
      },
    ],
  ])("an opened note leaves the focus alone while %s", async (_label, arrange) => {
    const undo = arrange();
    const before = document.activeElement;
    const view = await renderNoteEditor({ content: "正文", documentKey: "n.md::1" });
    expect(view.editor().view.hasFocus()).toBe(false);
    expect(document.activeElement).toBe(before);
    undo();
  });

  it("a read-only note takes no focus", async () => {
    const view = await renderNoteEditor({ content: "正文", editable: false });
    expect(view.editor().view.hasFocus()).toBe(false);
  });

  it("is read-only while not editable and reports the text again when that changes", async () => {
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: "a", editable: false, onChange });
    expect(view.editor().isEditable).toBe(false);
    expect(document.querySelector(".ProseMirror")).toHaveAttribute("contenteditable", "false");
    await view.rerender({ editable: true });
    expect(view.editor().isEditable).toBe(true);
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it("binds the editor and title to the bridge while mounted", async () => {
    const view = await renderNoteEditor({ noteTitle: "周报" });
    expect(editorBridge.editor).not.toBeNull();
    expect(editorBridge.getNoteTitle?.()).toBe("周报");
    await view.rerender({ noteTitle: "月报" });
    expect(editorBridge.getNoteTitle?.()).toBe("月报");
    // A newer registration survives this editor's clean-up.
    const newer = () => "newer";
    editorBridge.getNoteTitle = newer;
    view.unmount();
    expect(editorBridge.editor).toBeNull();
    expect(editorBridge.getNoteTitle).toBe(newer);
    editorBridge.getNoteTitle = null;
  });

  it("serves the formula dialog: insert, replace and blank input", async () => {
    const view = await renderNoteEditor({ content: "x" });
    expect(mathDialogBridge.requestMathDialog).not.toBeNull();
    const onConfirm = vi.fn();
    act(() => mathDialogBridge.requestMathDialog!({ kind: "block", defaultLatex: "a+b", onConfirm }));
    expect(screen.getByRole("dialog")).toHaveTextContent("插入公式块");
    const area = within(screen.getByRole("dialog")).getByRole("textbox") as HTMLTextAreaElement;
    expect(area).toHaveValue("a+b");
    expect(area).toHaveFocus();
    expect(area.selectionStart).toBe(0);
    expect(area.selectionEnd).toBe(3);
    expect(area.rows).toBe(4);

    fireEvent.change(area, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "插入" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(onConfirm).not.toHaveBeenCalled();

    fireEvent.change(area, { target: { value: "  \\frac{1}{2} " } });
    fireEvent.click(screen.getByRole("button", { name: "插入" }));
    expect(onConfirm).toHaveBeenCalledWith("\\frac{1}{2}");
    expect(screen.queryByRole("dialog")).toBeNull();

    // The slash command's confirm inserts into the editor.
    const editor = view.editor();
    act(() =>
      mathDialogBridge.requestMathDialog!({
        kind: "inline",
        defaultLatex: "",
        onConfirm: (latex) => editor.commands.insertInlineMath({ latex }),
      }),
    );
    expect(within(screen.getByRole("dialog")).getByRole("textbox")).toHaveAttribute("rows", "2");
    fireEvent.change(within(screen.getByRole("dialog")).getByRole("textbox"), { target: { value: "E = mc^2" } });
    fireEvent.click(screen.getByRole("button", { name: "插入" }));
    expect(getMarkdown(editor)).toContain("$E = mc^2$");

    act(() => mathDialogBridge.requestMathDialog!({ kind: "inline", defaultLatex: "", onConfirm }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    view.unmount();
    expect(mathDialogBridge.requestMathDialog).toBeNull();
  });

  it("a new request while open replaces the pending one and resets the text", async () => {
    await renderNoteEditor({ content: "x" });
    const first = vi.fn();
    const second = vi.fn();
    act(() => mathDialogBridge.requestMathDialog!({ kind: "inline", defaultLatex: "a", onConfirm: first }));
    const area = () => within(screen.getByRole("dialog")).getByRole("textbox");
    fireEvent.change(area(), { target: { value: "typed" } });
    act(() => mathDialogBridge.requestMathDialog!({ kind: "block", defaultLatex: "b", onConfirm: second }));
    expect(screen.getByRole("dialog")).toHaveTextContent("插入公式块");
    expect(area()).toHaveValue("b");
    fireEvent.click(screen.getByRole("button", { name: "插入" }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith("b");
  });

  // The sheets' addresses are checked in the browser tests: here style sheets are not built.
  it("keeps one code-highlight link in the head, also after a rebuild", async () => {
    const view = await renderNoteEditor();
    await view.rerender({ documentKey: "b.md::2" });
    const links = document.querySelectorAll(`#${CODE_THEME_LINK_ID}`);
    expect(links).toHaveLength(1);
    expect(links[0].parentElement).toBe(document.head);
    expect((links[0] as HTMLLinkElement).rel).toBe("stylesheet");
  });

  it("a press on the pane around the text puts the cursor at the end", async () => {
    const view = await renderNoteEditor({ content: "first\n\nlast" });
    const editor = view.editor();
    act(() => {
      editor.commands.setTextSelection(1);
    });
    fireEvent.mouseDown(document.querySelector(".tiptap-editor")!);
    expect(editor.state.selection.from).toBe(editor.state.doc.content.size - 1);
  });
});

describe("NoteEditor with a long note", { timeout: 20_000 }, () => {
  const long = Array.from({ length: 400 }, (_, i) => `Paragraph ${i} with enough words to make the note long.`).join(
    "\n\n",
  );

  it("reports a burst of typing once it pauses, or at once before a shortcut", async () => {
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: long, onChange });
    const editor = view.editor();
    // The opening report first: it is written a slice per task, later on a busy machine.
    await vi.waitFor(() => expect(onChange).toHaveBeenCalled(), { timeout: 20_000 });
    expect(editor.state.doc.content.size).toBeGreaterThan(LONG_NOTE_SIZE);
    onChange.mockClear();
    act(() => {
      editor.commands.insertContentAt(1, "A");
      editor.commands.insertContentAt(1, "B");
    });
    expect(onChange).not.toHaveBeenCalled();
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true }));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0]).toMatch(/^BAParagraph 0/);
  });

  it("hands a held-back change to a save that takes it, and then no longer reports it", async () => {
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: long, onChange });
    const editor = view.editor();
    await vi.waitFor(() => expect(onChange).toHaveBeenCalled(), { timeout: 20_000 });
    onChange.mockClear();
    expect(takeEditorText("a.md::1")).toBeNull();
    act(() => {
      editor.commands.insertContentAt(1, "A");
    });
    // The editor of another document holds nothing for it.
    expect(takeEditorText("b.md::2")).toBeNull();
    expect(takeEditorText("a.md::1")).toMatch(/^AParagraph 0/);
    expect(takeEditorText("a.md::1")).toBeNull();
    await new Promise((resolve) => setTimeout(resolve, LONG_NOTE_REPORT_DELAY_MS + 50));
    expect(onChange).not.toHaveBeenCalled();
  });

  it("drops the old note's pending report when another note opens", async () => {
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: long, onChange });
    await vi.waitFor(() => expect(onChange).toHaveBeenCalled(), { timeout: 20_000 });
    act(() => {
      view.editor().commands.insertContentAt(1, "old");
    });
    onChange.mockClear();
    await view.rerender({ documentKey: "b.md::2", content: "other" });
    await vi.waitFor(() => expect(onChange).toHaveBeenCalled(), { timeout: 20_000 });
    // Time for a late report of the old note to show up, were one still coming.
    await new Promise((resolve) => setTimeout(resolve, LONG_NOTE_REPORT_DELAY_MS + 50));
    expect(onChange.mock.calls).toEqual([["other\n", "b.md::2"]]);
  });
});

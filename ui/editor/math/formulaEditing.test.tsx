import { act, fireEvent, screen, within } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { describe, expect, it, vi } from "vitest";
import { getMarkdown } from "../markdown/noteMarkdown";
import { renderNoteEditor } from "../testing/renderNoteEditor";

const NOTE = "前文 $a+b$ 后文\n\n$$\n\\sum_{i=1}^{n} x_i\n$$\n\n末尾\n";

function formulaPos(editor: Editor, type: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found < 0 && node.type.name === type) found = pos;
    return found < 0;
  });
  return found;
}

// ProseMirror's own click handling needs a layout; the click itself is driven in the real window.
function clickFormula(editor: Editor, type: string, init: MouseEventInit = {}) {
  const pos = formulaPos(editor, type);
  const node = editor.state.doc.nodeAt(pos)!;
  const event = new MouseEvent("click", { button: 0, ...init });
  let handled = false;
  act(() => {
    handled = !!editor.view.someProp("handleClickOn", (f) => f(editor.view, pos + 1, node, pos, event, true));
  });
  return handled;
}

const dialog = () => screen.queryByRole("dialog");
const area = () => within(dialog()!).getByRole("textbox") as HTMLTextAreaElement;

describe("formulas in the note", { timeout: 20_000 }, () => {
  it("a formula block is typeset in display mode, an inline formula in text mode", async () => {
    const view = await renderNoteEditor({ content: NOTE });
    const root = view.editor().view.dom;
    await vi.waitFor(() => expect(root.querySelectorAll(".katex")).toHaveLength(2));
    expect(root.querySelector("div[data-type=block-math] .block-math-inner > .katex-display")).not.toBeNull();
    expect(root.querySelector("span[data-type=inline-math] .katex-display")).toBeNull();
  });

  it.each<[string, string, string, string, string]>([
    ["a formula block", "blockMath", "插入公式块", "\\sum_{i=1}^{n} x_i", "$$\n\\frac{1}{2}\n$$"],
    ["an inline formula", "inlineMath", "插入行内公式", "a+b", "前文 $\\frac{1}{2}$ 后文"],
  ])(
    "a click on %s opens the dialog with its source; confirming replaces it as one undo step",
    async (_l, type, title, source, written) => {
      const view = await renderNoteEditor({ content: NOTE });
      const editor = view.editor();
      act(() => {
        editor.commands.focus("end");
        editor.commands.insertContent("打字");
      });
      const before = getMarkdown(editor);
      expect(clickFormula(editor, type)).toBe(true);
      expect(dialog()).toHaveTextContent(title);
      expect(area()).toHaveValue(source);
      expect(area()).toHaveFocus();
      fireEvent.change(area(), { target: { value: " \\frac{1}{2} " } });
      fireEvent.click(screen.getByRole("button", { name: "插入" }));
      expect(dialog()).toBeNull();
      const after = getMarkdown(editor);
      expect(after).toContain(written);
      expect(after.replace(written, "")).toBe(
        before.replace(type === "blockMath" ? `$$\n${source}\n$$` : `前文 $${source}$ 后文`, ""),
      );
      // The formula stays selected and the note has the keys.
      expect(editor.state.selection).toBeInstanceOf(NodeSelection);
      expect((editor.state.selection as NodeSelection).node.type.name).toBe(type);
      expect(editor.view.hasFocus()).toBe(true);
      act(() => void editor.commands.undo());
      expect(getMarkdown(editor)).toBe(before);
    },
  );

  it("Enter on a selected formula opens the dialog; cancelling changes nothing and selects it again", async () => {
    const view = await renderNoteEditor({ content: NOTE });
    const editor = view.editor();
    const pos = formulaPos(editor, "blockMath");
    act(() => {
      editor.view.focus();
      editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, pos)));
    });
    const before = getMarkdown(editor);
    fireEvent.keyDown(editor.view.dom, { key: "Enter" });
    expect(area()).toHaveValue("\\sum_{i=1}^{n} x_i");
    fireEvent.change(area(), { target: { value: "x" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dialog()).toBeNull();
    expect(getMarkdown(editor)).toBe(before);
    expect(editor.state.selection.toJSON()).toEqual({ type: "node", anchor: pos });
    expect(editor.view.hasFocus()).toBe(true);
    // Confirming the source unchanged adds no step.
    fireEvent.keyDown(editor.view.dom, { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "插入" }));
    expect(editor.can().undo()).toBe(false);
  });

  it("a click with a modifier, or in a note that cannot be edited, only selects", async () => {
    const view = await renderNoteEditor({ content: NOTE });
    expect(clickFormula(view.editor(), "inlineMath", { shiftKey: true })).toBe(false);
    expect(dialog()).toBeNull();
    await view.rerender({ editable: false });
    expect(clickFormula(view.editor(), "inlineMath")).toBe(false);
    expect(dialog()).toBeNull();
  });
});

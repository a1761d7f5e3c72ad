import { Editor } from "@tiptap/core";
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { editorBridge } from "../editor/editorBridge";
import { assistRequests, type AiAssistTrigger } from "./assistRequests";
import { createEditorExtensions } from "../editor/extensions/editorExtensions";
import { SelectionAiBar } from "./SelectionAiBar";

let editor: Editor;
let triggers: AiAssistTrigger[];

beforeEach(() => {
  editor = new Editor({
    extensions: createEditorExtensions(),
    content: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "x  ab  y" }] }] },
  });
  editorBridge.bindEditor(editor);
  triggers = [];
  assistRequests.requestAssist = (trigger) => triggers.push(trigger);
});
afterEach(() => {
  assistRequests.requestAssist = null;
  editorBridge.bindEditor(null);
  editor.destroy();
});

describe("SelectionAiBar", () => {
  it("counts the selected text, or offers the whole note", () => {
    render(<SelectionAiBar editor={editor} />);
    const bar = screen.getByRole("toolbar", { name: "AI 快捷操作" });
    expect(bar).toHaveTextContent("AI全文润色摘要翻译自定义");
    act(() => void editor.commands.setTextSelection({ from: 2, to: 8 }));
    expect(bar).toHaveTextContent("已选 2 字");
    act(() => void editor.commands.setTextSelection({ from: 2, to: 4 }));
    expect(bar).toHaveTextContent("全文");
  });

  it.each([
    ["润色", "polish"],
    ["摘要", "summarize"],
    ["翻译", "translate"],
    ["自定义", "custom"],
  ])("%s asks for %s and keeps the selection", async (label, action) => {
    render(<SelectionAiBar editor={editor} />);
    editor.commands.setTextSelection({ from: 2, to: 8 });
    const button = screen.getByRole("button", { name: label });
    expect(fireEvent.mouseDown(button)).toBe(false);
    await userEvent.click(button);
    expect(triggers).toEqual([{ action, source: "selection" }]);
    expect(editor.state.selection.from).toBe(2);
    expect(editor.state.selection.to).toBe(8);
  });
});

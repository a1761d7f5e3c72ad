import { Editor, type JSONContent } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createEditorBridge, type EditorBridge } from "../editor/editorBridge";
import { createEditorExtensions } from "../editor/extensions/editorExtensions";
import { getMarkdown } from "../editor/markdown/noteMarkdown";
import { applyAiResult, type ApplyMode } from "./applyAiResult";

let editor: Editor;
let bridge: EditorBridge;

beforeEach(() => {
  editor = new Editor({ extensions: createEditorExtensions(), content: "" });
  bridge = createEditorBridge();
});
afterEach(() => editor.destroy());

function select(from: number, to: number) {
  editor.commands.setTextSelection({ from, to });
}

interface ApplyCase {
  name: string;
  note: string | JSONContent;
  selection?: [number, number];
  mode: ApplyMode;
  text: string;
  result: string;
}

const applyCases: ApplyCase[] = [
  {
    name: "replace-selection replaces the selected range",
    note: "one two three",
    selection: [5, 8],
    mode: "replace-selection",
    text: " **2** ",
    result: "one **2** three",
  },
  {
    name: "replace-selection without a selection replaces the note",
    note: "one",
    selection: [2, 2],
    mode: "replace-selection",
    text: "# New\n\nbody",
    result: "# New\n\nbody",
  },
  {
    name: "replace-document replaces the note",
    note: "# Doc\n\nbody",
    selection: [2, 4],
    mode: "replace-document",
    text: "fresh",
    result: "fresh",
  },
  {
    name: "append puts a summary after the text",
    note: "body",
    mode: "append",
    text: "- point",
    result: "body\n\n---\n\n## 摘要\n\n- point",
  },
  { name: "append to an empty note", note: "", mode: "append", text: "- point", result: "## 摘要\n\n- point" },
  {
    name: "insert-cursor inserts at the cursor",
    note: "ab",
    selection: [2, 2],
    mode: "insert-cursor",
    text: "*X*",
    result: "a*X*b",
  },
  {
    name: "insert-cursor replaces a selection",
    note: "abc",
    selection: [2, 3],
    mode: "insert-cursor",
    text: "X",
    result: "aXc",
  },
  {
    name: "blank text changes nothing",
    note: "keep",
    selection: [1, 5],
    mode: "replace-document",
    text: "  \n ",
    result: "keep",
  },
];

describe("applyResult", () => {
  it.each(applyCases)("$name", ({ note, selection, mode, text, result }) => {
    // A note opens as the editor's first content, outside the undo history.
    editor.destroy();
    editor = new Editor({ extensions: createEditorExtensions(), content: note as never });
    if (selection) select(selection[0], selection[1]);
    const before = getMarkdown(editor);
    bridge.bindEditor(editor);
    bridge.getSnapshot()!.edit((note) => applyAiResult(note, text, mode));
    expect(getMarkdown(editor)).toBe(result);
    if (result !== before) {
      editor.commands.undo();
      expect(getMarkdown(editor)).toBe(before);
    }
  });

  it("reports the change as an ordinary edit", () => {
    editor.commands.setContent("x");
    bridge.bindEditor(editor);
    const onUpdate = vi.fn();
    editor.on("update", onUpdate);
    bridge.getSnapshot()!.edit((note) => applyAiResult(note, "y", "replace-document"));
    expect(onUpdate).toHaveBeenCalled();
  });
});

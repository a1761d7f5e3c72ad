import { Editor, type JSONContent } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createEditorBridge, type EditorBridge, type SelectionState } from "./editorBridge";
import { createEditorExtensions } from "./extensions/editorExtensions";

const p = (text?: string): JSONContent => ({ type: "paragraph", content: text ? [{ type: "text", text }] : [] });
const doc = (...content: JSONContent[]): JSONContent => ({ type: "doc", content });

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

describe("selection state and snapshot", () => {
  it("counts the trimmed selected text", () => {
    editor.commands.setContent(doc(p("x  ab  y")));
    bridge.bindEditor(editor);
    select(2, 8);
    expect(bridge.selectionState).toEqual({ hasTextSelection: true, charCount: 2 });
    expect(bridge.getSnapshot()).toMatchObject({ selection: "  ab  ", hasSelection: true });
  });

  it("a selection of blanks only holds no text but is a selection", () => {
    editor.commands.setContent(doc(p("x  y")));
    bridge.bindEditor(editor);
    select(2, 4);
    expect(bridge.selectionState).toEqual({ hasTextSelection: false, charCount: 0 });
    expect(bridge.getSnapshot()).toMatchObject({ selection: "  ", hasSelection: true });
  });

  it("joins blocks with a blank for the count and a line feed for the snapshot", () => {
    editor.commands.setContent(doc(p("ab"), p("cd")));
    bridge.bindEditor(editor);
    select(1, 7);
    expect(bridge.selectionState).toEqual({ hasTextSelection: true, charCount: 5 });
    expect(bridge.getSnapshot()).toMatchObject({ selection: "ab\ncd", markdown: "ab\n\ncd" });
  });

  it("formulas add nothing to the selected text", () => {
    editor.commands.setContent("a $x$ b");
    bridge.bindEditor(editor);
    select(1, editor.state.doc.content.size - 1);
    expect(bridge.selectionState).toEqual({ hasTextSelection: true, charCount: 4 });
    expect(bridge.getSnapshot()?.selection).toBe("a  b");
  });

  it("without an editor there is no snapshot and no selection", () => {
    expect(bridge.getSnapshot()).toBeNull();
    expect(bridge.selectionState).toEqual({ hasTextSelection: false, charCount: 0 });
  });

  it("a snapshot keeps the Markdown of the moment it was taken", () => {
    editor.commands.setContent("**a**");
    bridge.bindEditor(editor);
    const snapshot = bridge.getSnapshot()!;
    editor.commands.setContent("b");
    expect(snapshot.markdown).toBe("**a**");
  });
});

describe("selection listeners", () => {
  it("hears the current state at once and then only changes, in the order added", () => {
    editor.commands.setContent(doc(p("hello world")));
    const heard: string[] = [];
    bridge.subscribeSelection((s) => heard.push(`first ${s.charCount}`));
    bridge.subscribeSelection((s) => heard.push(`second ${s.charCount}`));
    expect(heard).toEqual(["first 0", "second 0"]);

    bridge.bindEditor(editor);
    select(1, 6);
    editor.commands.setTextSelection(3);
    editor.commands.insertContent("x");
    expect(heard).toEqual(["first 0", "second 0", "first 5", "second 5", "first 0", "second 0"]);
  });

  it("rebinding passes through the empty state", () => {
    editor.commands.setContent(doc(p("hello")));
    bridge.bindEditor(editor);
    select(1, 4);
    const heard: SelectionState[] = [];
    bridge.subscribeSelection((s) => heard.push(s));
    bridge.bindEditor(null);
    bridge.bindEditor(editor);
    expect(heard).toEqual([
      { hasTextSelection: true, charCount: 3 },
      { hasTextSelection: false, charCount: 0 },
      { hasTextSelection: true, charCount: 3 },
    ]);
  });

  it("an unbound editor and a removed listener are no longer heard", () => {
    editor.commands.setContent(doc(p("hello")));
    const listener = vi.fn();
    const unsubscribe = bridge.subscribeSelection(listener);
    bridge.bindEditor(editor);
    bridge.bindEditor(null);
    select(1, 4);
    unsubscribe();
    bridge.setSelectionState({ hasTextSelection: true, charCount: 9 });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(bridge._detachSelection).toBeNull();
  });
});

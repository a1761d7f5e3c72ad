import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { editorPlaceholder } from "./extensions/editorExtensions";
import { getMarkdown } from "./markdown/noteMarkdown";
import { createTestEditor, destroyTestEditor, placeCursor, positionOf } from "./testing/editorHelpers";

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

/** Types `text` one key at a time at the caret, as the page's key presses. */
function type(text: string, init: KeyboardEventInit = {}): KeyboardEvent[] {
  return [...text].map((key) => {
    const event = new KeyboardEvent("keypress", {
      key,
      charCode: key.codePointAt(0),
      bubbles: true,
      cancelable: true,
      ...init,
    });
    editor.view.dom.dispatchEvent(event);
    return event;
  });
}

describe("keys typed at the caret", { timeout: 20_000 }, () => {
  it.each([
    { name: "goes into the text at the caret", note: "ab", at: ["ab", 1], keys: "x字", output: "ax字b" },
    {
      name: "continues the mark it follows",
      note: "**bold** plain",
      at: ["bold", 4],
      keys: "er",
      output: "**bolder** plain",
    },
    {
      name: "runs the input rules (a heading from its marker)",
      note: "",
      at: null,
      keys: "## 标题",
      output: "## 标题",
    },
    { name: "runs the input rules (bold from its markers)", note: "", at: null, keys: "**x**", output: "**x**" },
    {
      name: "goes into a code block as text",
      note: "```js\nx\n```",
      at: ["x", 1],
      keys: " = 1",
      output: "```js\nx = 1\n```",
    },
  ])("$name", ({ note, at, keys, output }) => {
    editor = createTestEditor(note);
    placeCursor(editor, at ? positionOf(editor, at[0] as string, at[1] as number) : 1);
    const events = type(keys);
    expect(events.every((event) => event.defaultPrevented)).toBe(true);
    expect(getMarkdown(editor)).toBe(output);
    // The caret is behind what was typed.
    expect(editor.state.selection.empty).toBe(true);
  });

  it("leaves a key to the page while the page shows the caret elsewhere (a move not yet read back)", () => {
    editor = createTestEditor("ab\n\ncd");
    placeCursor(editor, positionOf(editor, "cd", 2));
    const shown = document.getSelection()!;
    const first = editor.view.dom.querySelector("p")!.firstChild!;
    shown.collapse(first, 0);
    const [moved] = type("x");
    expect(moved.defaultPrevented).toBe(false);
    expect(getMarkdown(editor)).toBe("ab\n\ncd");
    // Where the page's caret is the editor's, the key goes in as usual.
    shown.collapse(first, 1);
    placeCursor(editor, positionOf(editor, "ab", 1));
    shown.collapse(editor.view.dom.querySelector("p")!.firstChild!, 1);
    const [same] = type("y");
    expect(same.defaultPrevented).toBe(true);
    expect(getMarkdown(editor)).toBe("ayb\n\ncd");
  });

  it("leaves keys in a composition and keys that type no single character to the page", () => {
    editor = createTestEditor("ab");
    placeCursor(editor, 2);
    const [composing] = type("x", { isComposing: true });
    expect(composing.defaultPrevented).toBe(false);
    const enter = new KeyboardEvent("keypress", { key: "Enter", charCode: 13, bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(false);
    expect(getMarkdown(editor)).toBe("ab");
  });
});

describe("the placeholder", { timeout: 20_000 }, () => {
  const placeholders = () =>
    [...editor.view.dom.querySelectorAll("[data-placeholder]")].map((element) =>
      element.getAttribute("data-placeholder"),
    );

  it("is drawn in the empty block at the caret only, and goes once it has text", () => {
    editor = createTestEditor("");
    expect(placeholders()).toEqual([editorPlaceholder]);
    expect(editor.view.dom.querySelector(".is-editor-empty")).not.toBeNull();
    type("a");
    expect(placeholders()).toEqual([]);

    destroyTestEditor(editor);
    editor = createTestEditor({
      type: "doc",
      content: [{ type: "paragraph", content: [{ type: "text", text: "a" }] }, { type: "paragraph" }],
    });
    placeCursor(editor, 1);
    expect(placeholders()).toEqual([]);
    placeCursor(editor, 4);
    expect(placeholders()).toEqual([editorPlaceholder]);
    // Not the whole note is empty.
    expect(editor.view.dom.querySelector(".is-editor-empty")).toBeNull();
  });
});

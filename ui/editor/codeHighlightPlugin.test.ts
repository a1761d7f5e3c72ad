import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { codeHighlightKey } from "./codeHighlightPlugin";
import { createTestEditor, destroyTestEditor, positionOf } from "./testing/editorHelpers";

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

const keywords = (index: number) =>
  [...editor.view.dom.querySelectorAll("pre")[index].querySelectorAll(".hljs-keyword")].map((span) => span.textContent);

const blockPos = (index: number) => {
  const found: number[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name === "codeBlock") found.push(pos);
  });
  return found[index];
};

describe("code colouring", () => {
  it("colours each block, and again the block an edit touches", () => {
    editor = createTestEditor("```js\nlet a = 1;\n```\n\ntext\n\n```python\nx = 1\n```");
    expect(keywords(0)).toEqual(["let"]);
    expect(keywords(1)).toEqual([]);
    editor.commands.insertContentAt(positionOf(editor, "x = 1"), "def ");
    expect(keywords(1)).toEqual(["def"]);
    expect(keywords(0)).toEqual(["let"]);
  });

  it("follows a change of language, and drops the colours of a removed block", () => {
    editor = createTestEditor("```plaintext\nreturn 1\n```\n\n```js\nconst b = 2;\n```");
    expect(keywords(0)).toEqual([]);
    editor.view.dispatch(editor.state.tr.setNodeAttribute(blockPos(0), "language", "js"));
    expect(keywords(0)).toEqual(["return"]);
    const first = editor.state.doc.nodeAt(blockPos(0))!;
    editor.view.dispatch(editor.state.tr.delete(blockPos(0), blockPos(0) + first.nodeSize));
    const left = codeHighlightKey.getState(editor.state)!.decorations.find();
    expect(left.every((decoration) => decoration.from >= blockPos(0))).toBe(true);
    expect(keywords(0)).toEqual(["const"]);
  });
});

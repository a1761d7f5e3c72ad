import type { Editor, JSONContent } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { getMarkdown } from "./markdown/noteMarkdown";
import { TAB_BLANKS } from "./tabRule";
import {
  createTestEditor,
  destroyTestEditor,
  nodePosition,
  placeCursor,
  positionOf,
  press,
  selectNode,
} from "./testing/editorHelpers";

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

// Tab's blanks reach the file as the no-break spaces they are.
const nbsp = "\u00a0".repeat(4);

interface KeyCase {
  name: string;
  note: string;
  at: [text: string, offset?: number];
  shift?: boolean;
  output: string;
}

const tabCases: KeyCase[] = [
  { name: "nests a bullet item under its previous sibling", note: "- a\n- b", at: ["b"], output: "- a\n  - b" },
  { name: "indents the first item of a list in place", note: "- a\n- b", at: ["a"], output: `- ${nbsp}a\n- b` },
  { name: "nests a task item", note: "- [ ] a\n- [ ] b", at: ["b"], output: "- [ ] a\n  - [ ] b" },
  {
    name: "sinks the task item, not the list item around it",
    note: "- p\n- q\n  - [ ] a\n  - [ ] b",
    at: ["b"],
    output: "- p\n- q\n  - [ ] a\n    - [ ] b",
  },
  {
    name: "indents a table cell in place",
    note: "| a | b |\n| --- | --- |\n| c | d |",
    at: ["d"],
    output: `| a | b |\n| --- | --- |\n| c | ${nbsp}d |`,
  },
  { name: "inserts a tab in a code block", note: "```js\nx\n```", at: ["x"], output: "```js\n\tx\n```" },
  { name: "indents the start of a paragraph", note: "text", at: ["text"], output: `${nbsp}text` },
  { name: "indents inside a line", note: "ab", at: ["ab", 1], output: "a\u00a0\u00a0\u00a0\u00a0b" },
  { name: "Shift lifts a nested item", note: "- a\n  - b", at: ["b"], shift: true, output: "- a\n- b" },
  {
    name: "Shift lifts a nested task item",
    note: "- [ ] a\n  - [x] b",
    at: ["b"],
    shift: true,
    output: "- [ ] a\n- [x] b",
  },
  {
    name: "Shift in a top-level paragraph changes nothing",
    note: "text",
    at: ["text", 2],
    shift: true,
    output: "text",
  },
];

describe("Tab rule", { timeout: 20_000 }, () => {
  it.each(tabCases)("$name", ({ note, at, shift, output }) => {
    editor = createTestEditor(note);
    placeCursor(editor, positionOf(editor, at[0], at[1] ?? 0));
    const event = press(editor, "Tab", { shiftKey: !!shift });
    expect(event.defaultPrevented).toBe(true);
    expect(getMarkdown(editor)).toBe(output);
  });

  // Without it the key would leave the editor for the controls around it.
  it.each([
    ["lifts a nested item", "- a\n  - b", "b", "- a\n- b"],
    ["keeps a paragraph as it is", "text", "text", "text"],
  ])("takes Shift+Tab as WebKitGTK names it (key Unidentified, code Tab): %s", (_label, note, at, output) => {
    editor = createTestEditor(note);
    placeCursor(editor, positionOf(editor, at));
    const event = press(editor, "Unidentified", { code: "Tab", shiftKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(getMarkdown(editor)).toBe(output);
  });

  // The blanks a Tab inserts read back as the same text in the same block.
  it.each(tabCases.filter(({ shift }) => !shift))("$name: reopening keeps the structure", ({ note, at }) => {
    editor = createTestEditor(note);
    placeCursor(editor, positionOf(editor, at[0], at[1] ?? 0));
    press(editor, "Tab");
    const before = editor.getJSON();
    editor.commands.setContent(getMarkdown(editor));
    expect(editor.getJSON()).toEqual(before);
  });

  it("uses no-break blanks outside code", () => {
    editor = createTestEditor("x");
    placeCursor(editor, 1);
    press(editor, "Tab", { ctrlKey: true });
    expect(editor.state.doc.textContent).toBe(`${TAB_BLANKS}x`);
  });
});

const quote = (...content: JSONContent[]): JSONContent => ({ type: "blockquote", content });
const para = (text?: string): JSONContent =>
  text ? { type: "paragraph", content: [{ type: "text", text }] } : { type: "paragraph" };
const doc = (...content: JSONContent[]): JSONContent => ({ type: "doc", content });

describe("Backspace rules", { timeout: 20_000 }, () => {
  const cursorInEmpty = (type: string) => {
    const pos = nodePosition(editor, type);
    placeCursor(editor, pos + (type === "codeBlock" ? 1 : 2));
  };

  it("removes an empty code block", () => {
    editor = createTestEditor("a\n\n```js\n```\n\nb");
    cursorInEmpty("codeBlock");
    press(editor, "Backspace");
    expect(getMarkdown(editor)).toBe("a\n\nb");
  });

  it("leaves Backspace to the browser in a code block with text", () => {
    editor = createTestEditor("```js\nxy\n```");
    placeCursor(editor, positionOf(editor, "xy", 1));
    const event = press(editor, "Backspace");
    expect(event.defaultPrevented).toBe(false);
    expect(getMarkdown(editor)).toBe("```js\nxy\n```");
  });

  it("removes a quote whose only paragraph is empty", () => {
    editor = createTestEditor(doc(para("a"), quote(para()), para("b")));
    cursorInEmpty("blockquote");
    press(editor, "Backspace");
    expect(getMarkdown(editor)).toBe("a\n\nb");
  });

  it("keeps the text of a quote that has text elsewhere", () => {
    editor = createTestEditor(doc(quote(para("kept"), para())));
    const pos = nodePosition(editor, "blockquote");
    placeCursor(editor, pos + 1 + 6 + 1);
    press(editor, "Backspace");
    expect(editor.state.doc.textContent).toBe("kept");
    expect(editor.state.doc.firstChild!.type.name).toBe("blockquote");
  });

  it.each([
    { name: "the code block around the cursor", note: "a\n\n```js\nx\n```", at: "x", output: "a" },
    { name: "the quote around the cursor", note: "a\n\n> q\n>\n> r", at: "r", output: "a" },
  ])("Mod-Shift-Backspace deletes $name", ({ note, at, output }) => {
    editor = createTestEditor(note);
    placeCursor(editor, positionOf(editor, at));
    press(editor, "Backspace", { ctrlKey: true, shiftKey: true });
    expect(getMarkdown(editor)).toBe(output);
  });

  it("Mod-Shift-Backspace deletes a selected rule", () => {
    editor = createTestEditor("a\n\n---\n\nb");
    selectNode(editor, nodePosition(editor, "horizontalRule"));
    press(editor, "Backspace", { ctrlKey: true, shiftKey: true });
    expect(getMarkdown(editor)).toBe("a\n\nb");
  });
});

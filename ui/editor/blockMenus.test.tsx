import type { Editor } from "@tiptap/core";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import {
  blockMenuLabel,
  canConvertBlock,
  convertCodeBlockAt,
  convertCurrentBlock,
  deleteCodeBlockAt,
  isDiagramBlockActive,
  shouldShowBlockMenu,
} from "./blockCommands";
import { getMarkdown } from "./markdown/noteMarkdown";
import { placeMenu, TableContextMenu } from "./TableContextMenu";
import {
  createTestEditor,
  destroyTestEditor,
  nodePosition,
  placeCursor,
  positionOf,
  selectNode,
} from "./testing/editorHelpers";

let editor: Editor;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = undefined as unknown as Editor;
});

const note = "para\n\n```js\ncode\n```\n\n```mermaid\ngraph TD\n```\n\n> quoted\n\n---\n\n![pic](p.png)";

describe("block menu", { timeout: 20_000 }, () => {
  it.each([
    { at: "para", label: "块", show: false, convert: false },
    { at: "code", label: "代码块", show: true, convert: true },
    { at: "graph", label: "流程图", show: false, convert: false },
    { at: "quoted", label: "引用", show: true, convert: true },
    { node: "horizontalRule", label: "分割线", show: true, convert: false },
    { node: "image", label: "图片", show: true, convert: false },
  ])("$label at $at$node", ({ at, node, label, show, convert }) => {
    editor = createTestEditor(note);
    if (at) placeCursor(editor, positionOf(editor, at));
    else selectNode(editor, nodePosition(editor, node!));
    expect(blockMenuLabel(editor)).toBe(label);
    expect(shouldShowBlockMenu(editor)).toBe(show);
    expect(canConvertBlock(editor)).toBe(convert);
    expect(isDiagramBlockActive(editor)).toBe(at === "graph");
  });

  it.each([
    {
      name: "a code block becomes one paragraph, line breaks kept",
      note: "```js\na\nb\n```",
      at: "a",
      blocks: [{ type: "paragraph", content: [{ type: "text", text: "a\nb" }] }, { type: "paragraph" }],
    },
    {
      name: "an empty code block becomes an empty paragraph",
      note: "x\n\n```js\n```",
      node: "codeBlock",
      blocks: [{ type: "paragraph", content: [{ text: "x" }] }, { type: "paragraph" }],
    },
  ])("convert: $name", ({ note: text, at, node, blocks }) => {
    editor = createTestEditor(text);
    if (at) placeCursor(editor, positionOf(editor, at));
    else placeCursor(editor, nodePosition(editor, node!) + 1);
    expect(convertCurrentBlock(editor)).toBe(true);
    expect(editor.getJSON().content!.slice(0, blocks.length)).toMatchObject(blocks);
  });

  it("convert lifts the selected blocks out of a quote and splits it around them", () => {
    editor = createTestEditor("> a\n>\n> b\n>\n> c");
    placeCursor(editor, positionOf(editor, "b"));
    convertCurrentBlock(editor);
    expect(getMarkdown(editor)).toBe("> a\n\nb\n\n> c");
  });

  it("does nothing outside its block kinds and at positions with no code block", () => {
    editor = createTestEditor("text");
    placeCursor(editor, 1);
    expect(convertCurrentBlock(editor)).toBe(false);
    expect(deleteCodeBlockAt(editor, 0)).toBe(false);
    expect(convertCodeBlockAt(editor, 0)).toBe(false);
    expect(getMarkdown(editor)).toBe("text");
  });
});

describe("table menu", { timeout: 20_000 }, () => {
  const table = "| a | b |\n| --- | --- |\n| c | d |";

  // `target` is the element the press lands on; the editor itself unless given.
  function openAt(text: string, target: Element = editor.view.dom, offset = 0) {
    const pos = positionOf(editor, text, offset);
    editor.view.posAtCoords = () => ({ pos, inside: -1, affinity: 1 });
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 30 });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  }

  it.each([
    { button: "插入行", output: "| a | b |\n| --- | --- |\n| c | d |\n|  |  |" },
    { button: "插入列", output: "| a | b |  |\n| --- | --- | --- |\n| c | d |  |" },
    { button: "删除行", output: "| a | b |\n| --- | --- |" },
    { button: "删除列", output: "| a |\n| --- |\n| c |" },
    { button: "删除表格", output: "" },
  ])("$button on the right-clicked cell", ({ button, output }) => {
    editor = createTestEditor(table);
    placeCursor(editor, positionOf(editor, "a"));
    render(<TableContextMenu editor={editor} />);
    const event = openAt("d");
    expect(event.defaultPrevented).toBe(true);
    expect(screen.getByRole("menu")).toHaveTextContent("表格");
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(getMarkdown(editor)).toBe(output);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  // In a cell's padding the view answers with a position past the cell's text.
  it.each([
    { name: "the end of the cell, after its paragraph", answer: "c", offset: 2 },
    { name: "the next cell", answer: "d", offset: 0 },
    { name: "the text after the table", answer: "after", offset: 0 },
  ])("a press in the padding of a cell acts on that cell, given $name", ({ answer, offset }) => {
    editor = createTestEditor(`${table}\n\nafter`);
    render(<TableContextMenu editor={editor} />);
    const cell = [...editor.view.dom.querySelectorAll("td")].find((td) => td.textContent === "c")!;
    expect(openAt(answer, cell, offset).defaultPrevented).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "删除列" }));
    expect(getMarkdown(editor)).toBe("| b |\n| --- |\n| d |\n\nafter");
  });

  it("leaves the context menu to the web view outside tables and when not editable", () => {
    editor = createTestEditor(`para\n\n${table}`);
    render(<TableContextMenu editor={editor} />);
    expect(openAt("para").defaultPrevented).toBe(false);
    editor.setEditable(false);
    expect(openAt("d").defaultPrevented).toBe(false);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes on Escape and on a press outside", () => {
    editor = createTestEditor(table);
    render(<TableContextMenu editor={editor} />);
    openAt("c");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    openAt("c");
    fireEvent.pointerDown(screen.getByRole("menu"));
    expect(screen.getByRole("menu")).toBeInTheDocument();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    { name: "fits as placed", at: [100, 100], expected: { left: 100, top: 100 } },
    { name: "bottom-right corner", at: [995, 795], expected: { left: 1000 - 10 - 120, top: 800 - 10 - 200 } },
    { name: "top-left edge", at: [2, 3], expected: { left: 10, top: 10 } },
    { name: "window smaller than the menu", at: [50, 50], size: [100, 150], expected: { left: 10, top: 10 } },
  ])("placement: $name", ({ at, size, expected }) => {
    const [w, h] = size ?? [1000, 800];
    expect(placeMenu(at[0], at[1], 120, 200, w, h)).toEqual(expected);
  });
});

import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { createEditorExtensions } from "../../editor/extensions/editorExtensions";
import { drawNotePreview } from "./notePreview";

// The element tree a reader sees: tags and the attributes the note's style sheet selects on,
// with the text of each leaf run; what the editor adds for editing only (its line-end breaks,
// the box's hidden label) is left out.
function shape(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return JSON.stringify(node.textContent);
  if (!(node instanceof HTMLElement)) return "";
  if (node.matches(".ProseMirror-trailingBreak, .ProseMirror-separator")) return "";
  const tag = node.tagName.toLowerCase();
  if (tag === "label") return `label(${(node.querySelector("input") as HTMLInputElement).checked})`;
  const marks = ["data-type", "data-checked", "class", "start"]
    .filter((name) => node.hasAttribute(name))
    .map((name) => `[${name}=${node.getAttribute(name)}]`)
    .join("");
  const inside = [...node.childNodes].map(shape).filter(Boolean);
  return `${tag}${marks}(${inside.join(" ")})`;
}

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

function editorBlocks(text: string, reused?: Editor): string[] {
  const editor = reused ?? new Editor({ extensions: createEditorExtensions(), content: text });
  if (reused) editor.commands.setContent(text);
  else editors.push(editor);
  return [...editor.view.dom.childNodes].map(shape);
}

function previewBlocks(text: string): string[] {
  const target = document.createElement("div");
  drawNotePreview(target, text);
  return [...target.childNodes].map(shape);
}

describe("a note drawn before the editor exists", () => {
  it.each([
    [
      "headings and paragraphs",
      "# 标题\n\n一段 **粗体**、*斜体*、`代码` 与 English。\n\n## 第二节 ##\n第二段\n跨行\n\n###### 六级\n",
    ],
    ["marks inside words", "中文**粗体**中文*斜*文`c`尾\n\n**开头粗体**之后\n\n*开头斜体*\n\n`代码开头` 之后\n"],
    ["lists", "- 一\n- 二\n\n1. 甲\n2. 乙\n\n3) 丙\n\n* 星\n+ 加\n"],
    ["task items", "- [ ] 待办\n- [x] 已办\n\n* [X] 另一列表\n- [ ] 又一项\n"],
    ["a list of tasks and other items", "# 标题\n\n- [ ] 待办\n- 普通\n- [X] 又一项\n- `码` 尾\n"],
    ["a list of other items and tasks", "# 标题\n\n- 普通\n- [x] 已办\n\n段落\n"],
    ["a paragraph broken by a list and a heading", "文字\n- 项\n\n文字\n1. 项\n\n文字\n# 标题\n"],
    ["numbers that start no list", "2024年的计划\n\n12 个月\n"],
    ["a byte-order mark and carriage returns", "\ufeff# 标题\r\n\r\n正文\r\n"],
  ])("%s: the editor's own blocks", (_name, text) => {
    expect(previewBlocks(text)).toEqual(editorBlocks(text));
  });

  // Each note's first blocks are sure; what follows is not, and nothing of it is drawn.
  it.each([
    ["a quote", "# 标题\n\n> 引用\n\n段落\n", 1],
    ["a fence", "段落\n\n```js\nx\n```\n", 1],
    ["a table", "段落\n\n| 甲 | 乙 |\n| --- | --- |\n", 1],
    ["a setext heading", "段落\n\n标题\n===\n", 1],
    ["a rule under a paragraph", "段落\n\n标题\n---\n", 1],
    ["a link", "段落\n\n见 [链接](https://example.com)\n", 1],
    ["an escape", "段落\n\n\\*不是斜体\\*\n", 1],
    ["an underscore", "段落\n\n文字 _斜体_ 与 snake_case\n", 1],
    ["a formula", "段落\n\n$x^2$\n", 1],
    ["raw HTML", "段落\n\n<b>粗</b>\n", 1],
    ["an entity", "段落\n\nA &amp; B\n", 1],
    ["a line break", "段落\n\n第一行  \n第二行\n", 1],
    ["a lazy line after an item", "# 标题\n\n- 项\n接着\n", 1],
    ["a loose list", "# 标题\n\n- 一\n\n- 二\n", 1],
    ["a nested item", "# 标题\n\n- 一\n  - 二\n", 1],
    ["an item that goes on indented", "# 标题\n\n- 一\n\n  续段\n", 1],
    ["an ordered list not at one after text", "# 标题\n\n文字\n2. 项\n", 1],
    ["a blank inside a mark", "# 标题\n\n** 不粗 **\n", 1],
    ["a mark next to punctuation", "# 标题\n\n**「引」**\n", 1],
    ["three stars", "# 标题\n\n***粗斜***\n", 1],
    ["a code span of two backticks", "# 标题\n\n``a`b``\n", 1],
    ["front matter", "---\ntitle: 笔记\n---\n\n正文\n", 0],
    ["an empty item", "# 标题\n\n-\n- 项\n", 1],
    ["a heading in an item", "# 标题\n\n- # 项\n", 1],
    ["a hashtag", "# 标题\n\n#标签\n", 1],
  ])("stops before %s", (_name, text, drawn) => {
    const preview = previewBlocks(text);
    expect(preview).toHaveLength(drawn);
    expect(preview).toEqual(editorBlocks(text).slice(0, drawn));
  });

  it("draws whole blocks up to about a screen, never a paragraph cut short", () => {
    const paragraph = "很长的一段文字，".repeat(40);
    const text = Array.from({ length: 40 }, (_, i) => `## 第 ${i} 节\n\n${paragraph}\n\n- 项 ${i}\n`).join("\n");
    const preview = previewBlocks(text);
    expect(preview.length).toBeGreaterThan(3);
    expect(preview.length).toBeLessThan(60);
    expect(preview).toEqual(editorBlocks(text).slice(0, preview.length));
    // A note that ends in mid-paragraph is read to its end; a paragraph that goes on past the
    // part looked at is left out.
    expect(previewBlocks("# 标题\n\n最后一段")).toEqual(editorBlocks("# 标题\n\n最后一段"));
    const endless = "# 标题\n\n" + "一行又一行\n".repeat(10_000);
    expect(previewBlocks(endless)).toEqual(editorBlocks("# 标题\n"));
  });

  it("draws the editor's first blocks for notes made of any lines", () => {
    // A small generator of lines the reader takes, lines it must stop at, and ones between.
    const pieces = [
      "# 标题",
      "## 二级 **粗**",
      "段落 *斜* 与 `码`",
      "English words, and more.",
      "第二行",
      "",
      "- 项",
      "- [ ] 任务",
      "- [x] 完成",
      "* 星项",
      "1. 一",
      "2) 二",
      "10. 十",
      "  缩进",
      "> 引用",
      "```",
      "---",
      "===",
      "| 甲 |",
      "a*b*c",
      "*a **b** c*",
      "**a*",
      "`a",
      "x  y",
      "尾随 ",
      "a _b_ c",
      "a ~~b~~",
      "见 <https://a.b>",
      "[链接]",
      "#标签",
      "1.5 倍",
      "-项",
      "* * *",
      "+ ",
      "***",
    ];
    let seed = 7;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const editor = new Editor({ extensions: createEditorExtensions() });
    editors.push(editor);
    for (let round = 0; round < 150; round++) {
      const text = Array.from({ length: 3 + next(10) }, () => pieces[next(pieces.length)]).join("\n") + "\n";
      const preview = previewBlocks(text);
      expect({ text, blocks: preview }).toEqual({ text, blocks: editorBlocks(text, editor).slice(0, preview.length) });
    }
    // Each round reads a note into the editor: seconds on a loaded machine.
  }, 60_000);
});

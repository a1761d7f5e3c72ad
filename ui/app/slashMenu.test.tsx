import type { Editor, JSONContent } from "@tiptap/core";
import { closeHistory } from "@tiptap/pm/history";
import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mathDialogBridge, type MathDialogRequest } from "../editor/editorBridge";
import { getMarkdown } from "../editor/markdown/noteMarkdown";
import { filterSlashCommands, mermaidStarterSource } from "../editor/slash/slashCommands";
import { createTestEditor, destroyTestEditor, press } from "../editor/testing/editorHelpers";
import { renderNoteEditor } from "../editor/testing/renderNoteEditor";
import { slashNotices, tidyFailureText } from "../import/tidySlashItem";
import { assistRequests } from "../assistant/assistRequests";
import { buildSlashCommands } from "./slashMenu";

const menu: [title: string, group: string, description: string, keywords: string[]][] = [
  ["正文", "基础", "普通段落", ["text", "paragraph", "p"]],
  ["标题 1", "标题", "大号章节标题", ["h1", "heading"]],
  ["标题 2", "标题", "中号章节标题", ["h2", "heading"]],
  ["标题 3", "标题", "小号章节标题", ["h3", "heading"]],
  ["标题 4", "标题", "四级标题", ["h4"]],
  ["标题 5", "标题", "五级标题", ["h5"]],
  ["标题 6", "标题", "六级标题", ["h6"]],
  ["无序列表", "列表", "项目符号列表", ["bullet", "ul", "list"]],
  ["有序列表", "列表", "编号列表", ["ordered", "ol", "number"]],
  ["待办列表", "列表", "可勾选的任务项", ["task", "todo", "checkbox"]],
  ["引用", "块", "引用块", ["quote", "blockquote"]],
  ["代码块", "块", "等宽字体代码", ["code", "pre"]],
  ["行内公式", "高级", "LaTeX 行内数学公式", ["math", "latex", "katex", "formula"]],
  ["公式块", "高级", "独立成行的 LaTeX 公式", ["math", "latex", "katex", "block"]],
  ["流程图", "高级", "Mermaid 图表", ["mermaid", "diagram", "flowchart", "chart"]],
  ["整理文本", "高级", "识别条目结构，转为层级清晰的 Markdown", ["format", "tidy", "整理", "格式化", "txt", "结构"]],
  ["表格", "块", "3×3 表格", ["table"]],
  ["分割线", "块", "水平分隔线", ["divider", "hr", "line"]],
  ["AI 润色", "AI", "优化表达，保留结构与含义", ["ai", "polish", "润色", "助手"]],
  ["AI 摘要", "AI", "生成要点摘要", ["ai", "summarize", "摘要", "助手"]],
  ["AI 翻译", "AI", "译为简体中文", ["ai", "translate", "翻译", "助手"]],
  ["AI 自定义", "AI", "按指令处理笔记或选区", ["ai", "custom", "自定义", "助手"]],
];

describe("buildSlashCommands", () => {
  it("gives the 22 items in menu order, fresh on every call", () => {
    const items = buildSlashCommands();
    expect(items.map(({ title, group, description, keywords }) => [title, group, description, keywords])).toEqual(menu);
    expect(buildSlashCommands()[0]).not.toBe(items[0]);
  });
});

describe("filterSlashCommands", () => {
  const titles = (query: string) => filterSlashCommands(query, buildSlashCommands()).map((item) => item.title);
  it.each([
    ["", menu.map(([title]) => title)],
    ["  ", menu.map(([title]) => title)],
    ["H2", ["标题 2"]],
    ["列表", ["无序列表", "有序列表", "待办列表"]],
    ["ai", ["流程图", "AI 润色", "AI 摘要", "AI 翻译", "AI 自定义"]],
    ["heading", ["标题 1", "标题 2", "标题 3"]],
    [" LaTeX ", ["行内公式", "公式块"]],
    ["块", ["引用", "代码块", "公式块", "表格", "分割线"]],
    ["xyz", []],
  ])("%j", (query, expected) => {
    expect(titles(query)).toEqual(expected);
  });
});

describe("each item on a real editor", () => {
  let editor: Editor;
  beforeEach(() => {
    editor = createTestEditor();
  });
  afterEach(() => {
    destroyTestEditor(editor);
    mathDialogBridge.requestMathDialog = null;
    assistRequests.requestAssist = null;
    slashNotices.show = null;
  });

  /** The note read from `markdown`, with "/" typed at the end of the text holding `at`. */
  function run(title: string, markdown: string, at = markdown.split("\n").pop()!) {
    editor.commands.setContent(markdown);
    editor.view.dispatch(closeHistory(editor.state.tr));
    let end = -1;
    editor.state.doc.descendants((node, pos) => {
      if (end < 0 && node.isText && node.text!.endsWith(at.replace(/^[-#>] /, ""))) end = pos + node.nodeSize;
    });
    editor.view.dispatch(editor.state.tr.insertText("/", end));
    editor.commands.setTextSelection(end + 1);
    editor.view.dispatch(closeHistory(editor.state.tr));
    const item = buildSlashCommands().find((entry) => entry.title === title)!;
    item.command({ editor, range: { from: end, to: end + 1 } });
    return getMarkdown(editor);
  }

  it.each([
    ["正文", "# x", "x"],
    ["标题 1", "x", "# x"],
    ["标题 3", "x", "### x"],
    ["标题 6", "x", "###### x"],
    ["无序列表", "x", "- x"],
    ["无序列表", "- x", "x"],
    ["有序列表", "x", "1. x"],
    ["待办列表", "x", "- [ ] x"],
    ["引用", "x", "> x"],
    ["代码块", "x", "```plaintext\nx\n```"],
    ["分割线", "x", "x\n\n---"],
    ["流程图", "x", `x\n\n\`\`\`mermaid\n${mermaidStarterSource}\n\`\`\``],
  ])("%s in %j", (title, markdown, written) => {
    expect(run(title, markdown)).toBe(written);
  });

  it("表格 inserts a 3 × 3 table whose first row is header cells", () => {
    run("表格", "x");
    const table: JSONContent = editor.getJSON().content!.find((block) => block.type === "table")!;
    expect(table.content!.map((row: JSONContent) => row.content!.map((cell: JSONContent) => cell.type))).toEqual([
      ["tableHeader", "tableHeader", "tableHeader"],
      ["tableCell", "tableCell", "tableCell"],
      ["tableCell", "tableCell", "tableCell"],
    ]);
  });

  it("formula items insert their default formula when no dialog is there", () => {
    expect(run("行内公式", "x")).toBe("x$E = mc^2$");
    expect(run("公式块", "x")).toBe("x\n\n$$\n\\sum_{i=1}^{n} x_i\n$$");
  });

  it("formula items ask the dialog; cancelling leaves the typed text deleted and no formula", () => {
    const requests: MathDialogRequest[] = [];
    mathDialogBridge.requestMathDialog = (request) => requests.push(request);
    expect(run("行内公式", "x")).toBe("x");
    expect(requests).toMatchObject([{ kind: "inline", defaultLatex: "E = mc^2" }]);
    requests[0].onConfirm("a^2");
    expect(getMarkdown(editor)).toBe("x$a^2$");
  });

  it("整理文本 replaces a labelled note with its tidy form, one undoable step", () => {
    const note = "No 1.【甲】\n\n特点：快  准\n\n武器：长剑";
    expect(run("整理文本", note, "武器：长剑")).toBe("## No 1 · 甲\n\n- **特点**：快 · 准\n- **武器**：长剑");
    editor.commands.undo();
    expect(getMarkdown(editor)).toBe("No 1.【甲】\n\n特点：快 准\n\n武器：长剑/");
  });

  it("整理文本 on plain paragraphs shows a notice and leaves the note as it was", () => {
    const notices: string[] = [];
    slashNotices.show = (_editor, message) => notices.push(message);
    expect(run("整理文本", "plain words\n\nmore words")).toBe("plain words\n\nmore words");
    expect(notices).toEqual([tidyFailureText]);
  });

  it("整理文本 shows its notice by the cursor when no host takes it", () => {
    run("整理文本", "plain words");
    expect(document.body.querySelector(".slash-notice")).toHaveTextContent(tidyFailureText);
    expect(getMarkdown(editor)).toBe("plain words");
  });

  it.each([
    ["AI 润色", "polish"],
    ["AI 摘要", "summarize"],
    ["AI 翻译", "translate"],
    ["AI 自定义", "custom"],
  ])("%s asks the assistant", (title, action) => {
    const requestAssist = vi.fn();
    assistRequests.requestAssist = requestAssist;
    expect(run(title, "x")).toBe("x");
    expect(requestAssist).toHaveBeenCalledWith({ action, source: "slash" });
  });
});

// Each test builds a whole note editor; on a busy machine that alone can take seconds.
describe("the menu on a real editor", { timeout: 30_000 }, () => {
  let editor: Editor;
  let unmount: () => void;
  beforeEach(async () => {
    const view = await renderNoteEditor({ slashItems: buildSlashCommands });
    editor = view.editor();
    unmount = view.unmount;
  });
  afterEach(() => unmount());

  const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
  const menuBox = () => document.body.querySelector(".slash-menu");
  const activeTitle = () => menuBox()?.querySelector(".slash-menu-item.active .slash-menu-item-title")?.textContent;

  async function type(text: string) {
    for (const ch of text) {
      act(() => editor.view.dispatch(editor.state.tr.insertText(ch)));
      await settle();
    }
  }

  it("opens at a paragraph's start, with the typed / marked", async () => {
    await type("/");
    expect(menuBox()).not.toBeNull();
    expect(editor.view.dom.querySelector(".suggestion.is-empty")).toHaveTextContent("/");
  });

  it("opens after a blank, not after a letter or in code", async () => {
    editor.commands.setContent("a");
    editor.commands.setTextSelection(2);
    await type("/");
    expect(menuBox()).toBeNull();
    await type(" /");
    expect(menuBox()).not.toBeNull();
    editor.commands.setContent("```js\na\n```");
    editor.commands.setTextSelection(2);
    await type(" /");
    expect(editor.state.selection.$from.parent.type.name).toBe("codeBlock");
    expect(menuBox()).toBeNull();
  });

  it("filters as one types; arrows wrap; Enter runs the active item", async () => {
    await type("/");
    expect([...menuBox()!.querySelectorAll(".slash-menu-group")].map((g) => g.textContent)).toEqual([
      "基础",
      "标题",
      "列表",
      "块",
      "高级",
      "块",
      "AI",
    ]);
    press(editor, "ArrowUp");
    await settle();
    expect(activeTitle()).toBe("AI 自定义");
    await type("h2");
    expect([...menuBox()!.querySelectorAll(".slash-menu-item-title")].map((t) => t.textContent)).toEqual(["标题 2"]);
    press(editor, "Enter");
    await settle();
    expect(menuBox()).toBeNull();
    expect(editor.getJSON().content![0]).toMatchObject({ type: "heading", attrs: { level: 2 } });
  });

  it("an unknown query shows the empty box; Enter then does nothing", async () => {
    await type("a /xyz");
    expect(menuBox()!.querySelector(".slash-menu-empty")).toHaveTextContent("未找到匹配的格式");
    press(editor, "Enter");
    await settle();
    expect(getMarkdown(editor)).toBe("a /xyz");
    expect(editor.state.doc.childCount).toBe(1);
  });

  it("Escape closes it and typing on after the same / does not reopen it", async () => {
    await type("/");
    press(editor, "Escape");
    await settle();
    expect(menuBox()).toBeNull();
    await type("h");
    expect(menuBox()).toBeNull();
  });

  it("a blank closes it; a click on an item runs it", async () => {
    await type("/ ");
    expect(menuBox()).toBeNull();
    await type("/quo");
    (menuBox()!.querySelector(".slash-menu-item") as HTMLButtonElement).click();
    await settle();
    expect(getMarkdown(editor)).toBe("> /");
  });
});

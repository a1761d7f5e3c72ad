import type { Editor, Range } from "@tiptap/core";
import { mathDialogBridge } from "../editorBridge";

export interface SlashCommandItem {
  title: string;
  description: string;
  group: string;
  keywords: string[];
  command(props: { editor: Editor; range: Range }): void;
}

export const mermaidStarterSource = "graph TD\n    A[开始] --> B[结束]";

export interface MathRequest {
  kind: "inline" | "block";
  defaultLatex: string;
}

/** Removes the typed "/" text, then asks for a formula (or inserts the default one). */
export function insertMathFromSlash(editor: Editor, range: Range, request: MathRequest): void {
  editor.chain().focus().deleteRange(range).run();
  const insert = (latex: string) => {
    const chain = editor.chain().focus();
    if (request.kind === "inline") chain.insertInlineMath({ latex }).run();
    else chain.insertBlockMath({ latex }).run();
  };
  const ask = mathDialogBridge.requestMathDialog;
  if (ask) ask({ kind: request.kind, defaultLatex: request.defaultLatex, onConfirm: insert });
  else insert(request.defaultLatex);
}

type Effect = (editor: Editor, range: Range) => void;

/**
 * Deletes the typed text, then applies `apply` with the editor focused. Two commands: a list
 * toggle chained after the deletion sees a stale selection and does nothing inside a list.
 */
const chained =
  (apply: (chain: ReturnType<Editor["chain"]>) => ReturnType<Editor["chain"]>): Effect =>
  (editor, range) => {
    editor.chain().focus().deleteRange(range).run();
    apply(editor.chain().focus()).run();
  };

/** A menu item that runs `effect` on the editor with the range of the typed text. */
export function slashItem(
  title: string,
  group: string,
  description: string,
  keywords: string[],
  effect: Effect,
): SlashCommandItem {
  return { title, group, description, keywords, command: ({ editor, range }) => effect(editor, range) };
}

const heading = (level: 1 | 2 | 3 | 4 | 5 | 6): Effect => chained((chain) => chain.setNode("heading", { level }));

const item = slashItem;

/**
 * The editor's own items, a fresh list on every call, in menu order; `advanced` (the items of
 * the concerns built on the editor) go at the end of the advanced group.
 */
export function editorSlashItems(advanced: readonly SlashCommandItem[] = []): SlashCommandItem[] {
  return [
    item(
      "正文",
      "基础",
      "普通段落",
      ["text", "paragraph", "p"],
      chained((chain) => chain.setParagraph()),
    ),
    item("标题 1", "标题", "大号章节标题", ["h1", "heading"], heading(1)),
    item("标题 2", "标题", "中号章节标题", ["h2", "heading"], heading(2)),
    item("标题 3", "标题", "小号章节标题", ["h3", "heading"], heading(3)),
    item("标题 4", "标题", "四级标题", ["h4"], heading(4)),
    item("标题 5", "标题", "五级标题", ["h5"], heading(5)),
    item("标题 6", "标题", "六级标题", ["h6"], heading(6)),
    item(
      "无序列表",
      "列表",
      "项目符号列表",
      ["bullet", "ul", "list"],
      chained((chain) => chain.toggleBulletList()),
    ),
    item(
      "有序列表",
      "列表",
      "编号列表",
      ["ordered", "ol", "number"],
      chained((chain) => chain.toggleOrderedList()),
    ),
    item(
      "待办列表",
      "列表",
      "可勾选的任务项",
      ["task", "todo", "checkbox"],
      chained((chain) => chain.toggleTaskList()),
    ),
    item(
      "引用",
      "块",
      "引用块",
      ["quote", "blockquote"],
      chained((chain) => chain.toggleBlockquote()),
    ),
    item(
      "代码块",
      "块",
      "等宽字体代码",
      ["code", "pre"],
      chained((chain) => chain.toggleCodeBlock()),
    ),
    item("行内公式", "高级", "LaTeX 行内数学公式", ["math", "latex", "katex", "formula"], (editor, range) =>
      insertMathFromSlash(editor, range, { kind: "inline", defaultLatex: "E = mc^2" }),
    ),
    item("公式块", "高级", "独立成行的 LaTeX 公式", ["math", "latex", "katex", "block"], (editor, range) =>
      insertMathFromSlash(editor, range, { kind: "block", defaultLatex: "\\sum_{i=1}^{n} x_i" }),
    ),
    item(
      "流程图",
      "高级",
      "Mermaid 图表",
      ["mermaid", "diagram", "flowchart", "chart"],
      chained((chain) =>
        chain.insertContent({
          type: "codeBlock",
          attrs: { language: "mermaid" },
          content: [{ type: "text", text: mermaidStarterSource }],
        }),
      ),
    ),
    ...advanced,
    item(
      "表格",
      "块",
      "3×3 表格",
      ["table"],
      chained((chain) => chain.insertTable({ rows: 3, cols: 3, withHeaderRow: true })),
    ),
    item(
      "分割线",
      "块",
      "水平分隔线",
      ["divider", "hr", "line"],
      chained((chain) => chain.setHorizontalRule()),
    ),
  ];
}

/** The items whose title, description, group or keywords hold the query, in menu order. */
export function filterSlashCommands(query: string, items: SlashCommandItem[]): SlashCommandItem[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return items;
  return items.filter((entry) =>
    [entry.title, entry.description, entry.group, ...entry.keywords].join(" ").toLowerCase().includes(needle),
  );
}

// What is too much for the editor, decided here once. Each limit was measured in WebKitGTK: a
// note past any of them took the editor seconds to minutes to show (or ran the web process out
// of memory), so it opens as its plain text instead, which shows at once. The ordinary notes of
// the benchmarks (a mebibyte of mixed content) stay far below every one.

/** A note past one of these opens as plain text; the first it passes, in this order, is named. */
export const HEAVY_NOTE_LIMITS = {
  /** Lists and quotes inside one another. */
  depth: 32,
  /** Combining marks on one character. */
  combiningRun: 64,
  /** Emphasis markers ("*", "_", "~") in one paragraph. */
  emphasisMarks: 5_000,
  /** Cells of one table. */
  tableCells: 10_000,
  /** Cells of all the note's tables. */
  allTableCells: 60_000,
  /** Characters of one raw-HTML block. */
  rawHtmlChars: 64_000,
  /**
   * Characters of the note's formulas that take a frame's time each to typeset (those longer
   * than `SLOW_FORMULA_CHARS`; formulas too long to typeset are shown as their source).
   * Formulas are typeset as they come into view, a frame's budget at a time, but one formula
   * is typeset in one piece: a screen of long ones held the window for seconds a scroll.
   */
  formulaChars: 30_000,
  /** Characters of all the note's diagrams. */
  diagramChars: 100_000,
  /** Link reference definitions. */
  linkDefinitions: 2_000,
  /** Characters of one line. */
  lineChars: 100_000,
  /** Characters of one block (a paragraph or a code block). */
  blockChars: 100_000,
  /** Blocks (paragraphs, headings, list items, code blocks and the like). */
  blocks: 60_000,
} as const;

/** A formula longer than this takes about a frame's time or more to typeset. */
export const SLOW_FORMULA_CHARS = 2_000;

export type HeavyNoteLimit = keyof typeof HEAVY_NOTE_LIMITS;

/** What made a note too much: the first limit it passed, and by how much. */
export interface HeavyNoteReason {
  limit: HeavyNoteLimit;
  count: number;
}

const WHAT: Record<HeavyNoteLimit, (count: number, limit: number) => string> = {
  blocks: (n, l) => `段落过多（${n} 个，上限 ${l} 个）`,
  tableCells: (n, l) => `表格过大（${n} 个单元格，上限 ${l} 个）`,
  allTableCells: (n, l) => `表格单元格过多（共 ${n} 个，上限 ${l} 个）`,
  depth: (n, l) => `列表或引用嵌套过深（${n} 层，上限 ${l} 层）`,
  lineChars: (n, l) => `单行过长（${n} 个字符，上限 ${l} 个）`,
  combiningRun: (n, l) => `连续组合符号过多（${n} 个，上限 ${l} 个）`,
  blockChars: (n, l) => `单个段落或代码块过长（${n} 个字符，上限 ${l} 个）`,
  rawHtmlChars: (n, l) => `HTML 块过长（${n} 个字符，上限 ${l} 个）`,
  formulaChars: (n, l) => `长公式过多（共 ${n} 个字符，上限 ${l} 个）`,
  diagramChars: (n, l) => `流程图过多（共 ${n} 个字符，上限 ${l} 个）`,
  linkDefinitions: (n, l) => `链接定义过多（${n} 个，上限 ${l} 个）`,
  emphasisMarks: (n, l) => `强调符号过多（一段 ${n} 个，上限 ${l} 个）`,
};

/** The short line shown above a note opened as plain text. */
export function heavyNoteNotice({ limit, count }: HeavyNoteReason): string {
  return `此笔记${WHAT[limit](count, HEAVY_NOTE_LIMITS[limit])}，已以纯文本打开：可照常编辑，保存时原样写回`;
}

/**
 * A diagram past one of these is shown as its source: the renderer's layout took 40 seconds
 * and 1.3 GB for 5,000 nodes, and some 14 ms a node in WebKit (a second for 70 nodes).
 */
export const DIAGRAM_LIMITS = {
  /** Characters of its source. */
  chars: 5_000,
  /** Nodes (names of boxes, participants and the like). */
  nodes: 80,
} as const;

/** The line a diagram shown as its source carries. */
export const diagramTooBigNotice = ({ nodes, chars }: { nodes: number; chars: number }) =>
  nodes > DIAGRAM_LIMITS.nodes
    ? `流程图过大（${nodes} 个节点，上限 ${DIAGRAM_LIMITS.nodes} 个），未渲染，以源码显示`
    : `流程图过大（${chars} 个字符，上限 ${DIAGRAM_LIMITS.chars} 个），未渲染，以源码显示`;

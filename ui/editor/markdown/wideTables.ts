import type MarkdownIt from "markdown-it";
import type StateBlock from "markdown-it/lib/rules_block/state_block.mjs";
import type Token from "markdown-it/lib/token.mjs";
import { keptEdgeBlanks } from "./markdownText";

// markdown-it drops the cells of a row that reach past the header's width. A note's table
// keeps every cell instead: the table is as wide as its widest row, and every shorter row
// (the header too) is filled with empty cells.

// Padding a long table to one very wide row could multiply its size; past this many added
// cells the rest of a wide row goes into its last cell as text instead.
const MAX_ADDED_CELLS = 0x10000;

/** A row's cells as markdown-it splits them: at pipes not escaped by a backslash. */
function splitRow(line: string): string[] {
  const cells: string[] = [];
  let current = "";
  let start = 0;
  for (let i = 0; i < line.length; i++) {
    if (line.charCodeAt(i) !== 0x7c) continue;
    if (line.charCodeAt(i - 1) === 0x5c) {
      current += line.slice(start, i - 1);
      start = i;
    } else {
      cells.push(current + line.slice(start, i));
      current = "";
      start = i + 1;
    }
  }
  cells.push(current + line.slice(start));
  if (cells.length && cells[0].trim() === "") cells.shift();
  if (cells.length && cells[cells.length - 1].trim() === "") cells.pop();
  return cells;
}

function rowText(state: StateBlock, line: number): string {
  return state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]).trim();
}

function cellTokens(state: StateBlock, tag: string, content: string, level: number, line: number): Token[] {
  const open = new state.Token(`${tag}_open`, tag, 1);
  open.level = level;
  const inline = new state.Token("inline", "", 0);
  inline.content = content;
  inline.children = [];
  inline.level = level + 1;
  inline.map = [line, line + 1];
  const close = new state.Token(`${tag}_close`, tag, -1);
  close.level = level;
  return [open, inline, close];
}

interface Row {
  /** Index of the row's tr_close token. */
  end: number;
  line: number;
  tag: string;
  cellLevel: number;
  width: number;
  /** The row's own cells past the header's width. */
  extra: string[];
}

/** Widens the table whose tokens start at `first`. */
function widen(state: StateBlock, first: number): void {
  const tokens = state.tokens;
  const rows: Row[] = [];
  let header = 0;
  let widest = 0;
  let row: Row | null = null;
  for (let i = first; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === "tr_open") {
      const line = token.map![0];
      row = { end: -1, line, tag: rows.length ? "td" : "th", cellLevel: token.level + 1, width: 0, extra: [] };
    } else if (token.type === "th_open" || token.type === "td_open") {
      row!.width++;
    } else if (token.type === "tr_close") {
      row!.end = i;
      if (rows.length === 0) header = row!.width;
      else row!.extra = splitRow(rowText(state, row!.line)).slice(header);
      widest = Math.max(widest, row!.width + row!.extra.length);
      rows.push(row!);
    }
  }
  if (widest <= header) return;

  let budget = MAX_ADDED_CELLS;
  const out: Token[] = [];
  let from = first;
  for (const r of rows) {
    for (let i = from; i < r.end; i++) out.push(tokens[i]);
    let cells = r.extra;
    let fill = widest - r.width - cells.length;
    if (cells.length + fill > budget) {
      // Out of budget: the row's overflow is kept as the text of its last cell.
      if (cells.length) {
        const last = out.length - 2; // inline token of the row's last cell
        out[last].content = [out[last].content, ...cells.map((cell) => cell.trim())].join(" \\| ");
      }
      cells = [];
      fill = 0;
    }
    budget -= cells.length + fill;
    for (const cell of cells)
      out.push(...cellTokens(state, r.tag, keptEdgeBlanks(cell, cell.trim()), r.cellLevel, r.line));
    for (let i = 0; i < fill; i++) out.push(...cellTokens(state, r.tag, "", r.cellLevel, r.line));
    from = r.end;
  }
  for (let i = from; i < tokens.length; i++) out.push(tokens[i]);
  // The block state's token list is the document's: change it in place.
  tokens.length = first;
  for (const token of out) tokens.push(token);
}

/** Puts back the blanks that show as such which markdown-it trimmed off the cells' edges. */
function keepCellEdgeBlanks(state: StateBlock, first: number): void {
  let cells: string[] = [];
  let at = 0;
  for (let i = first; i < state.tokens.length; i++) {
    const token = state.tokens[i];
    if (token.type === "tr_open") {
      cells = splitRow(rowText(state, token.map![0]));
      at = 0;
    } else if (token.type === "inline" && at < cells.length) {
      token.content = keptEdgeBlanks(cells[at++], token.content);
    }
  }
}

const installed = new WeakSet<MarkdownIt>();

export function keepWideTableRows(md: MarkdownIt): void {
  if (installed.has(md)) return;
  installed.add(md);
  const rules = (md.block.ruler as unknown as { __rules__: { name: string; fn: unknown; alt: string[] }[] }).__rules__;
  const table = rules.find((rule) => rule.name === "table")!;
  const original = table.fn as (state: StateBlock, start: number, end: number, silent: boolean) => boolean;
  md.block.ruler.at(
    "table",
    (state, startLine, endLine, silent) => {
      const first = state.tokens.length;
      if (!original(state, startLine, endLine, silent)) return false;
      if (silent) return true;
      keepCellEdgeBlanks(state, first);
      widen(state, first);
      return true;
    },
    { alt: [...table.alt] },
  );
}

import { MAX_TYPESET_CHARS } from "../math/mathRender";
import { HEAVY_NOTE_LIMITS, SLOW_FORMULA_CHARS, type HeavyNoteLimit, type HeavyNoteReason } from "./limits";

// One pass over a note's lines, before anything is read into the editor: an estimate of the
// note's structure in the terms of the limits, as CommonMark would see it closely enough for a
// limit (a list or a fence is recognised by its marker, not by every rule of the reader). It
// takes a few milliseconds a megabyte, so every note is measured as it opens.

export type NoteMeasure = Record<HeavyNoteLimit, number>;

const QUOTE = /^ {0,3}> ?/;
const LIST_MARKER = /^([-+*]|\d{1,9}[.)])( +|$)/;
const RULE = /^ {0,3}([-*_])( *\1){2,} *$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})\s*([^\s`]*)/;
const HEADING = /^ {0,3}#{1,6}(\s|$)/;
const RAW_HTML = /^ {0,3}<[A-Za-z/!?]/;
const LINK_DEFINITION = /^ {0,3}\[[^\]\n]{1,999}\]:/;
const TABLE_DELIMITER = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;
const INLINE_FORMULA = /\$\$?[^$\n]+\$\$?/g;
const COMBINING_RUN = new RegExp(`\\p{M}{${HEAVY_NOTE_LIMITS.combiningRun + 1},}`, "gu");

const leadingSpaces = (line: string) => {
  let n = 0;
  while (line.charCodeAt(n) === 32) n++;
  return n;
};

function countEmphasisMarks(line: string): number {
  if (line.indexOf("*") < 0 && line.indexOf("_") < 0 && line.indexOf("~") < 0) return 0;
  let count = 0;
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === 42 || c === 95 || c === 126) count++;
  }
  return count;
}

/** Cells in a row of a table: the pipes between cells, not those at its edges. */
function cellsOfRow(row: string): number {
  const trimmed = row.trim();
  let pipes = 0;
  for (let i = 0; i < trimmed.length; i++) if (trimmed.charCodeAt(i) === 124) pipes++;
  return pipes + 1 - (trimmed.startsWith("|") ? 1 : 0) - (trimmed.endsWith("|") && trimmed.length > 1 ? 1 : 0);
}

/** The longest run of combining marks, when one is past the limit (0 otherwise: runs are short). */
function longRunOfMarks(text: string): number {
  let longest = 0;
  COMBINING_RUN.lastIndex = 0;
  for (let m = COMBINING_RUN.exec(text); m; m = COMBINING_RUN.exec(text)) longest = Math.max(longest, m[0].length);
  return longest;
}

/** What a formula of `length` characters adds to the slow ones. */
const slowFormula = (length: number) => (length > SLOW_FORMULA_CHARS && length <= MAX_TYPESET_CHARS ? length : 0);

export function measureNote(text: string): NoteMeasure {
  const measure: NoteMeasure = {
    depth: 0,
    combiningRun: longRunOfMarks(text),
    emphasisMarks: 0,
    tableCells: 0,
    allTableCells: 0,
    rawHtmlChars: 0,
    formulaChars: 0,
    diagramChars: 0,
    linkDefinitions: 0,
    lineChars: 0,
    blockChars: 0,
    blocks: 0,
  };
  // The open fence (code or diagram) or formula block, and the paragraph-like block.
  let fence: { marker: string; diagram: boolean } | null = null;
  // The characters of the open formula block, or -1 outside one.
  let formula = -1;
  let blockChars = 0;
  let blockIsHtml = false;
  let emphasis = 0;
  let table: { columns: number; cells: number } | null = null;
  let previous = "";
  let previousBlank = true;
  // Content columns of the open list items.
  const items: number[] = [];

  const endBlock = () => {
    if (blockIsHtml) measure.rawHtmlChars = Math.max(measure.rawHtmlChars, blockChars);
    measure.blockChars = Math.max(measure.blockChars, blockChars);
    measure.emphasisMarks = Math.max(measure.emphasisMarks, emphasis);
    blockChars = 0;
    blockIsHtml = false;
    emphasis = 0;
    if (table) {
      measure.tableCells = Math.max(measure.tableCells, table.cells);
      table = null;
    }
  };

  for (let start = 0; start <= text.length;) {
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    let line = text.slice(start, end);
    start = end + 1;
    if (line.endsWith("\r")) line = line.slice(0, -1);

    // The containers the line opens or stays in.
    let quotes = 0;
    for (let m = QUOTE.exec(line); m; m = QUOTE.exec(line)) {
      quotes++;
      line = line.slice(m[0].length);
    }
    const blank = line.trim() === "";

    if (formula < 0) measure.lineChars = Math.max(measure.lineChars, line.length);
    if (fence) {
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence.marker[0] && close[1].length >= fence.marker.length && close[2] === "") {
        fence = null;
        endBlock();
      } else {
        blockChars += line.length + 1;
        if (fence.diagram) measure.diagramChars += line.length + 1;
      }
      previousBlank = false;
      continue;
    }
    if (formula >= 0) {
      if (line.trim() === "$$") {
        // Its last line feed is not the formula's.
        measure.formulaChars += slowFormula(formula - 1);
        formula = -1;
        endBlock();
      } else {
        // Not a line of text: a formula too long to typeset shows only its start.
        formula += line.length + 1;
      }
      previousBlank = false;
      continue;
    }
    if (blank) {
      endBlock();
      previous = "";
      previousBlank = true;
      continue;
    }

    let depth = quotes;
    const indent = leadingSpaces(line);
    while (items.length > 0 && indent < items[items.length - 1]) items.pop();
    depth += items.length;
    let listItem = false;
    // "- - -" alone is a rule, not three lists.
    if (LIST_MARKER.test(line.slice(indent)) && !RULE.test(line)) {
      let column = indent;
      line = line.slice(indent);
      for (let m = LIST_MARKER.exec(line); m; m = LIST_MARKER.exec(line)) {
        listItem = true;
        column += m[0].length;
        items.push(column);
        depth++;
        line = line.slice(m[0].length);
      }
    }
    measure.depth = Math.max(measure.depth, depth);

    const opens = FENCE.exec(line);
    if (opens && !(opens[1][0] === "`" && opens[2].includes("`"))) {
      endBlock();
      measure.blocks++;
      fence = { marker: opens[1], diagram: opens[2].toLowerCase() === "mermaid" };
      continue;
    }
    if (line.trim() === "$$") {
      endBlock();
      measure.blocks++;
      formula = 0;
      continue;
    }
    if (previousBlank || listItem || HEADING.test(line)) {
      if (!table) endBlock();
      measure.blocks++;
      blockIsHtml = previousBlank && RAW_HTML.test(line);
    }
    if (LINK_DEFINITION.test(line)) measure.linkDefinitions++;

    if (table) {
      table.cells += table.columns;
      measure.allTableCells += table.columns;
    } else if (line.includes("|") && line.includes("-") && previous.includes("|") && TABLE_DELIMITER.test(line)) {
      const columns = cellsOfRow(line);
      table = { columns, cells: 2 * columns };
      measure.allTableCells += 2 * columns;
    }
    // A table's cost is its cells.
    if (!table) blockChars += line.length + 1;
    emphasis += countEmphasisMarks(line);
    if (line.includes("$"))
      for (const m of line.matchAll(INLINE_FORMULA))
        measure.formulaChars += slowFormula(m[0].replace(/^\$+|\$+$/g, "").length);
    previous = line;
    previousBlank = false;
  }
  if (formula >= 0) measure.formulaChars += slowFormula(formula - 1);
  endBlock();
  return measure;
}

/** The first limit a note passes, or null when the editor can show it. */
export function heavyNoteReason(text: string): HeavyNoteReason | null {
  const measure = measureNote(text);
  for (const limit of Object.keys(HEAVY_NOTE_LIMITS) as HeavyNoteLimit[]) {
    if (measure[limit] > HEAVY_NOTE_LIMITS[limit]) return { limit, count: measure[limit] };
  }
  return null;
}

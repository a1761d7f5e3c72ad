import type MarkdownIt from "markdown-it";
import type StateBlock from "markdown-it/lib/rules_block/state_block.mjs";
import type StateInline from "markdown-it/lib/rules_inline/state_inline.mjs";
import type Token from "markdown-it/lib/token.mjs";

const DOLLAR = 0x24;
const BACKSLASH = 0x5c;

/** Escapes a formula for the data-latex attribute the formula nodes read it from. */
export function escapeLatexAttribute(latex: string): string {
  return latex.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
}

/** "$...$" inside a paragraph. "$$" never opens a formula (its second "$" may). */
function inlineMath(state: StateInline, silent: boolean): boolean {
  const src = state.src;
  const start = state.pos;
  if (src.charCodeAt(start) !== DOLLAR || src.charCodeAt(start + 1) === DOLLAR) return false;
  let close = start + 1;
  for (;;) {
    close = src.indexOf("$", close);
    if (close < 0 || close >= state.posMax) return false;
    if (src.charCodeAt(close - 1) !== BACKSLASH) break;
    close += 1;
  }
  const latex = src.slice(start + 1, close).trim();
  if (!silent) {
    // Dollars around nothing but blanks are read as the text they are, so they survive a save.
    const token = latex ? state.push("inline_math", "span", 0) : state.push("text", "", 0);
    token.content = latex || src.slice(start, close + 1);
    token.markup = "$";
  }
  state.pos = close + 1;
  return true;
}

function lineText(state: StateBlock, line: number, indent: number): string {
  return state.getLines(line, line + 1, indent, false);
}

function pushTrailingParagraph(state: StateBlock, text: string, line: number): void {
  const open = state.push("paragraph_open", "p", 1);
  open.map = [line, line + 1];
  const inline = state.push("inline", "", 0);
  inline.content = text;
  inline.map = [line, line + 1];
  inline.children = [];
  state.push("paragraph_close", "p", -1);
}

/**
 * "$$" blocks. Registered without terminator roles, so a "$$" line right under a
 * paragraph line stays paragraph text. Text after the closing "$$" is kept as a
 * paragraph of its own rather than dropped.
 */
function blockMath(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  const pos = state.bMarks[startLine] + state.tShift[startLine];
  const max = state.eMarks[startLine];
  if (state.src.charCodeAt(pos) !== DOLLAR || state.src.charCodeAt(pos + 1) !== DOLLAR) return false;

  const firstRest = state.src.slice(pos + 2, max);
  const indent = state.sCount[startLine];
  let latex: string;
  let trailing: string;
  let lastLine: number;

  const sameLineClose = firstRest.indexOf("$$");
  if (sameLineClose >= 0) {
    latex = firstRest.slice(0, sameLineClose).trim();
    trailing = firstRest.slice(sameLineClose + 2).trim();
    lastLine = startLine;
  } else {
    const parts: string[] = [];
    if (firstRest.trim()) parts.push(firstRest.trim());
    let line = startLine + 1;
    let closed = false;
    trailing = "";
    for (; line < endLine; line++) {
      const lineStart = state.bMarks[line] + state.tShift[line];
      if (lineStart < state.eMarks[line] && state.sCount[line] < state.blkIndent) break;
      const text = lineText(state, line, indent);
      const at = text.indexOf("$$");
      if (at >= 0) {
        const before = text.slice(0, at);
        if (before.trim()) parts.push(before.trim());
        trailing = text.slice(at + 2).trim();
        closed = true;
        break;
      }
      parts.push(text);
    }
    if (!closed) return false;
    latex = parts.join("\n").trim();
    lastLine = line;
  }
  if (!latex) return false;
  if (silent) return true;

  const token = state.push("block_math", "div", 0);
  token.block = true;
  token.content = latex;
  token.markup = "$$";
  token.map = [startLine, lastLine + 1];
  if (trailing) pushTrailingParagraph(state, trailing, lastLine);
  state.line = lastLine + 1;
  return true;
}

function renderInlineMath(tokens: Token[], idx: number): string {
  return `<span data-type="inline-math" data-latex="${escapeLatexAttribute(tokens[idx].content)}"></span>`;
}

function renderBlockMath(tokens: Token[], idx: number): string {
  return `<div data-type="block-math" data-latex="${escapeLatexAttribute(tokens[idx].content)}"></div>\n`;
}

const installed = new WeakSet<MarkdownIt>();

/** Adds both formula rules to a markdown-it instance; a second call on the same instance does nothing. */
export function useMathRules(md: MarkdownIt): void {
  if (installed.has(md)) return;
  installed.add(md);
  md.inline.ruler.before("text", "inline_math", inlineMath);
  md.block.ruler.before("fence", "block_math", blockMath, { alt: [] });
  md.renderer.rules.inline_math = renderInlineMath;
  md.renderer.rules.block_math = renderBlockMath;
}

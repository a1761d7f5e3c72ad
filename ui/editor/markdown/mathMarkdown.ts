import { InputRule, type InputRuleMatch } from "@tiptap/core";
import type { NodeType } from "@tiptap/pm/model";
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

const isBlank = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);
const isDigit = (ch: string | undefined) => ch !== undefined && ch >= "0" && ch <= "9";

/** Whether a "$" at `at` of `src` may open an inline formula: "$$" never does, nor "$" before a blank. */
export function opensFormula(src: string, at: number): boolean {
  const next = src[at + 1];
  return next !== undefined && next !== "$" && !isBlank(next);
}

/** Whether a "$" at `at` may close an inline formula: after a non-blank (not a backslash), and not before a digit. */
export function closesFormula(src: string, at: number): boolean {
  const before = src[at - 1];
  return before !== undefined && before !== "\\" && !isBlank(before) && !isDigit(src[at + 1]);
}

// "$Id$"-style version-control keywords and "${name}" variables are text, not formulas.
const KEYWORD =
  /^\$(?:Id|Revision|Rev|Date|Author|Header|Source|Log|RCSfile|Locker|Name|State|HeadURL|URL|LastChangedDate|LastChangedRevision|LastChangedBy)(?::[^$\n]*)?\$/;
const VARIABLE = /^\$\{[A-Za-z_][A-Za-z0-9_]*\}/;

/** Whether "$" at `at` starts a keyword or a variable (from a shell, a build file) rather than a formula. */
export function startsKeywordOrVariable(src: string, at: number): boolean {
  const rest = src.slice(at, at + 200);
  return KEYWORD.test(rest) || VARIABLE.test(rest);
}

/** Whether a link opens inside the formula from `start` to `close` and ends after it. */
function crossesLink(state: StateInline, start: number, close: number): boolean {
  const src = state.src;
  for (let at = src.indexOf("[", start + 1); at >= 0 && at < close; at = src.indexOf("[", at + 1)) {
    if (src.charCodeAt(at - 1) === BACKSLASH) continue;
    const end = state.md.helpers.parseLinkLabel(state, at, true);
    if (end > close && (src[end + 1] === "(" || src[end + 1] === "[")) return true;
  }
  return false;
}

/**
 * "$...$" inside a paragraph. The opening "$" is followed by a non-blank; the formula ends
 * at the next "$" not escaped by a backslash, which must follow a non-blank and not come
 * before a digit (else there is no formula here): "$5 and $10" stays text.
 */
function inlineMath(state: StateInline, silent: boolean): boolean {
  const src = state.src;
  const start = state.pos;
  if (src.charCodeAt(start) !== DOLLAR || !opensFormula(src, start) || startsKeywordOrVariable(src, start))
    return false;
  let close = start + 1;
  for (;;) {
    close = src.indexOf("$", close);
    if (close < 0 || close >= state.posMax) return false;
    if (src.charCodeAt(close - 1) !== BACKSLASH) break;
    close += 1;
  }
  if (!closesFormula(src, close)) return false;
  // A link whose text holds the closing "$" is the link ("_$data_: see [$data](#d)").
  if (src.indexOf("[", start + 1) < close && crossesLink(state, start, close)) return false;
  if (!silent) {
    const token = state.push("inline_math", "span", 0);
    token.content = src.slice(start + 1, close).trim();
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

/**
 * Typing "$$", a formula and "$$" makes an inline formula (a "$$" that a further "$" comes
 * before or after does not), as the formula extension's own rule does; the formula must also
 * begin and end with a non-blank, as a formula read from a note does, so "$$ 5 and $$" stays
 * the text it is.
 */
export function findTypedInlineMath(text: string): InputRuleMatch | null {
  const pattern = /\$\$([^$\s](?:[^$\n]*[^$\s])?)\$\$(?!\$)/g;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match.index === 0 || text[match.index - 1] !== "$")
      return { index: match.index, text: match[0], data: { latex: match[1] } };
    // A match can start inside a refused one, at its closing "$$".
    pattern.lastIndex = match.index + 1;
  }
  return null;
}

/** The typing rule of the inline formula node `type`. */
export function inlineMathTypingRule(type: NodeType): InputRule {
  return new InputRule({
    find: findTypedInlineMath,
    handler: ({ state, range, match }) => {
      const latex = match.data?.latex;
      if (typeof latex === "string") state.tr.replaceWith(range.from, range.to, type.create({ latex }));
    },
  });
}

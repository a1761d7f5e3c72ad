// Escaping rules of the note format. Everything here is plain string work so that it can be
// tested without an editor.

const ENTITY_LIKE = /&(?=#[0-9]{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{1,31};)/g;

/**
 * Characters that markdown-it trims off the ends of a block (String.prototype.trim) but
 * that the document keeps. The reader keeps those that show as blanks (no-break and other
 * wide spaces, as Tab inserts them) at the edges of paragraphs, headings and cells, and the
 * writer writes them as they are; the others are written as character references there.
 */
export const EDGE_SPACE = /[\v\u00a0\ufeff\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/;
const REFERENCED_EDGE_SPACE = /[\v\ufeff\u2028\u2029]/;
const LEADING_EDGE_SPACE = new RegExp(`^${EDGE_SPACE.source}+`);
const TRAILING_EDGE_SPACE = new RegExp(`${EDGE_SPACE.source}+$`);

/**
 * A block's text as markdown-it reads it from `raw` (its source text, `content` being what
 * markdown-it made of it), with the blanks it trimmed that show as such put back at its edges.
 */
export function keptEdgeBlanks(raw: string, content: string): string {
  const kept = raw.replace(/^[ \t\r\n\v\f]+|[ \t\r\n\v\f]+$/g, "");
  return kept !== content && kept.trim() === content && !REFERENCED_EDGE_SPACE.test(kept.replace(content, ""))
    ? kept
    : content;
}

function characterReferences(run: string): string {
  // Up to the last character the reader would not keep as it is, all as references.
  let last = -1;
  [...run].forEach((ch, i) => {
    if (REFERENCED_EDGE_SPACE.test(ch)) last = i;
  });
  return [...run].map((ch, i) => (i <= last ? `&#x${ch.codePointAt(0)!.toString(16).toUpperCase()};` : ch)).join("");
}

/** Writes the edge spaces of one block's Markdown as character references. */
export function protectBlockEdges(markdown: string): string {
  return markdown.replace(LEADING_EDGE_SPACE, characterReferences).replace(TRAILING_EDGE_SPACE, characterReferences);
}

// An underscore between two letters or digits can neither open nor close emphasis; one next
// to another underscore can ("\_\_init\_\_" must not become "\__init_\_").
function isWordChar(ch: string | undefined): boolean {
  return ch !== undefined && /[A-Za-z0-9]/.test(ch);
}

/**
 * Says whether the "$" at `index` of a line of text (the `lineNumber`th of the text) may be
 * written bare; without one every "$" gets a backslash.
 */
export type BareDollar = (line: string, index: number, lineNumber: number) => boolean;

/** Escapes characters that would start Markdown syntax anywhere in a line. */
function escapeInline(text: string, bareDollar?: BareDollar, lineNumber = 0): string {
  return text
    .replace(/[`*\\~[\]_$]/g, (ch, i: number, s: string) =>
      (ch === "_" && isWordChar(s[i - 1]) && isWordChar(s[i + 1])) || (ch === "$" && bareDollar?.(s, i, lineNumber))
        ? ch
        : `\\${ch}`,
    )
    .replace(ENTITY_LIKE, "\\&")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;");
}

/** Escapes what would start a block (list, heading, quote, setext underline) at a line start. */
function escapeLineStart(line: string): string {
  return line
    .replace(/^(\+)(?=\s|$)/, "\\$1")
    .replace(/^[-*>]/, "\\$&")
    .replace(/^(\s*)(#{1,6})(?=\s|$)/, "$1\\$2")
    .replace(/^(\s*\d+)([.)])(?=\s|$)/, "$1\\$2")
    .replace(/^=+\s*$/, "\\$&");
}

/**
 * Ordinary text as Markdown: HTML-ish brackets as character references, Markdown syntax
 * characters and "$" backslash-escaped, and block syntax escaped where a line starts.
 */
export function escapeMarkdownText(text: string, atLineStart: boolean, bareDollar?: BareDollar): string {
  const lines = text.split("\n");
  return lines
    .map((line, i) => {
      const escaped = escapeInline(line, bareDollar, i);
      return atLineStart || i > 0 ? escapeLineStart(escaped) : escaped;
    })
    .join("\n");
}

/** Destination of a link or image: brackets and quotes escaped, blanks and controls encoded. */
export function escapeDestination(href: string): string {
  return href
    .replace(/[\u0000-\u0020\u007f]/g, (ch) => `%${ch.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")}`)
    .replace(/[()"]/g, "\\$&");
}

export function escapeTitle(title: string): string {
  return title.replace(/\\/g, "\\\\").replace(/"/g, '\\"');
}

/**
 * The backtick fence for a code block: longer than any backtick run that starts a line of
 * its text, so that no line can close it early.
 */
export function codeFence(text: string): string {
  let longest = 0;
  for (const m of text.matchAll(/^ {0,3}(`{3,})/gm)) longest = Math.max(longest, m[1].length);
  return "`".repeat(Math.max(3, longest + 1));
}

/** Delimiters of an inline code span holding `text`. */
export function codeSpanDelimiters(text: string): { open: string; close: string } {
  let longest = 0;
  for (const m of text.matchAll(/`+/g)) longest = Math.max(longest, m[0].length);
  const ticks = "`".repeat(longest + 1);
  // A reader strips one blank at each side when both sides have one; pad so it strips ours.
  const pad = longest > 0 || (text.length > 1 && text.startsWith(" ") && text.endsWith(" ") && /\S/.test(text));
  return pad ? { open: `${ticks} `, close: ` ${ticks}` } : { open: ticks, close: ticks };
}

export function stripByteOrderMark(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/**
 * A whole note's text as it is written: ending with exactly one line break, so that a line
 * another program appends starts a line of its own. An empty note stays empty.
 */
export function withFinalLineBreak(text: string): string {
  const end = text.replace(/\n+$/, "");
  return end === "" ? "" : `${end}\n`;
}

/**
 * Whether two texts of a note are the same note: a final line break present or missing
 * changes nothing that is read (the page's "is the note changed?" asks this).
 */
export function sameNoteText(a: string, b: string): boolean {
  if (a === b) return true;
  const strip = (text: string) => text.replace(/\r?\n$/, "");
  return strip(a) === strip(b);
}

// A note may start with a front-matter block: a first line "---", up to the next line that
// is "---" or "...". Tools that read it expect it untouched, so the block is kept as its own
// text, delimiters included, and written back as it was read.

const OPENING = /^---[ \t]*$/;
const CLOSING = /^(?:---|\.\.\.)[ \t]*$/;

export interface FrontMatterSplit {
  /** The block's lines, delimiters included, without the line feed after the last one. */
  block: string;
  /** The note's text after the block. */
  rest: string;
}

function lineAt(text: string, start: number): { line: string; next: number } {
  const end = text.indexOf("\n", start);
  const stop = end < 0 ? text.length : end;
  const line = text.slice(start, stop);
  return { line: line.endsWith("\r") ? line.slice(0, -1) : line, next: end < 0 ? -1 : end + 1 };
}

export function splitFrontMatter(text: string): FrontMatterSplit | null {
  if (!text.startsWith("---")) return null;
  let { line, next } = lineAt(text, 0);
  if (!OPENING.test(line) || next < 0) return null;
  while (next >= 0) {
    const start = next;
    ({ line, next } = lineAt(text, start));
    if (CLOSING.test(line)) {
      const end = next < 0 ? text.length : next;
      // Line ends are made plain line feeds, as in the rest of the note.
      const block = text.slice(0, end).replace(/\r\n?/g, "\n").replace(/\n$/, "");
      return { block, rest: next < 0 ? "" : text.slice(next) };
    }
  }
  return null;
}

/** Whether a text is exactly one front-matter block (and so can be written as it stands). */
export function isFrontMatterBlock(text: string): boolean {
  const split = splitFrontMatter(text);
  return split !== null && split.rest === "" && split.block === text;
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** The block as the reader's HTML: a code block marked as front matter. */
export function frontMatterHtml(block: string): string {
  return `<pre data-front-matter=""><code>${escapeHtml(block)}</code></pre>`;
}

// A note opened as plain text is shown in pieces, each its own text field, and only the pieces
// near the view hold their text: WebKit laid out a text field of 10 MB for 10 seconds and one
// character carrying 4,000 combining marks for a tenth of a second (the cost grows with the
// square of the run). Joined, the pieces are the note, byte for byte.

/** Characters of a piece at most; a piece ends at a line end when it can. */
export const PIECE_CHARS = 8_000;
/** Combining marks in a row within one piece at most. */
export const PIECE_MARKS = 500;

const LONG_RUN = new RegExp(`\\p{M}{${PIECE_MARKS + 1}}`, "u");

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

export function splitIntoPieces(text: string): string[] {
  const pieces: string[] = [];
  for (let start = 0; start < text.length;) {
    let end = Math.min(text.length, start + PIECE_CHARS);
    if (end < text.length) {
      // Searched in the piece only: from its end back to the note's start, a long line would
      // be searched once for every piece of it.
      const lineEnd = text.slice(start, end).lastIndexOf("\n");
      if (lineEnd >= 0) end = start + lineEnd + 1;
      else if (isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
    }
    const run = LONG_RUN.exec(text.slice(start, end));
    if (run) end = start + run.index + PIECE_MARKS;
    pieces.push(text.slice(start, end));
    start = end;
  }
  return pieces.length > 0 ? pieces : [""];
}

/** Rows a piece takes at `perRow` characters a row: its height before it is shown. */
export function estimatedRows(piece: string, perRow: number): number {
  let rows = 0;
  for (let start = 0; ;) {
    const end = piece.indexOf("\n", start);
    const length = (end < 0 ? piece.length : end) - start;
    rows += 1 + Math.floor(length / perRow);
    if (end < 0 || end === piece.length - 1) return rows;
    start = end + 1;
  }
}

/** Where the `shown`-th character of a text shown in a field (its "\r\n" and "\r" made "\n") is in the text. */
function indexInText(text: string, shown: number): number {
  let at = 0;
  for (let i = 0; i < shown; i++) at += text.charCodeAt(at) === 13 && text.charCodeAt(at + 1) === 10 ? 2 : 1;
  return at;
}

/**
 * The text after an edit in a field that showed it as `before` and holds `after` now: a text
 * field gives back every line end as "\n", so only the edited part is taken from it, and the
 * line ends typed there are those the text uses.
 */
export function editedText(text: string, before: string, after: string): string {
  if (!text.includes("\r")) return after;
  let prefix = 0;
  const shortest = Math.min(before.length, after.length);
  while (prefix < shortest && before.charCodeAt(prefix) === after.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (
    suffix < shortest - prefix &&
    before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)
  )
    suffix++;
  const typed = after.slice(prefix, after.length - suffix);
  const lineEnd = text.includes("\r\n") ? "\r\n" : "\n";
  return (
    text.slice(0, indexInText(text, prefix)) +
    typed.replace(/\n/g, lineEnd) +
    text.slice(indexInText(text, before.length - suffix))
  );
}

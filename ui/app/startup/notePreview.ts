// A note's opening drawn as the editor draws it, as plain elements, without the editor: the
// page shows the last note this way while its script is still loading, and a page that has
// not yet run its script is slow to run any (the note format's reader would take longer than
// the rest of the drawing). So this reads only what it can read for sure, line by line:
// headings, paragraphs, and list and task items of one line, with bold, italic and code in
// their text. It stops at the first line that could be anything else (a quote, a fence, a
// table, a link, an escape, a list item that goes on), and the rest of the note waits for the
// editor: what is drawn is always the editor's own first blocks.
import { stripByteOrderMark } from "../../editor/markdown/markdownText";

// More than a screen of any note.
const TEXT_LIMIT = 3000;
// How much of the note is looked at: its lines are split from this much only.
const HEAD_LIMIT = 32 * 1024;

type Mark = "strong" | "em" | "code";
type Inline = (string | { mark: Mark; text: string })[];

interface Item {
  checked: boolean | null;
  // A task item's box as written ("[ ] ", "[x] ", "[X] ").
  box?: string;
  inline: Inline;
}

type Block =
  | { kind: "heading"; level: number; inline: Inline }
  | { kind: "paragraph"; inline: Inline }
  | {
      kind: "list";
      marker: string;
      ordered: boolean;
      start: number;
      task: boolean;
      // Tasks and other items together: the boxes are the items' text.
      mixed?: boolean;
      items: Item[];
    };

// Text that only the note format's reader reads right: escapes, entities, links and pictures,
// raw HTML, underscores, strike-through, formulas, table cells, runs of blanks.
const UNSURE_TEXT = /[\\[\]<>&_~$|\t]| {2}/;
// The blanks and marks just inside a bold or italic run decide whether it is one.
const BLANK_OR_MARK = /[\s\p{P}\p{S}]/u;

/** Reads bold, italic and code spans; null when the text holds anything else it cannot be sure of. */
function readInline(text: string): Inline | null {
  const parts = text.split("`");
  if (parts.length % 2 === 0) return null;
  const inline: Inline = [];
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i];
    if (i % 2 === 1) {
      // A code span; "``" (an empty part) would be a longer fence.
      if (part === "" || part.startsWith(" ") || part.endsWith(" ")) return null;
      inline.push({ mark: "code", text: part });
      continue;
    }
    if (UNSURE_TEXT.test(part)) return null;
    const runs = [...part.matchAll(/\*+/g)];
    if (runs.length % 2 === 1) return null;
    let at = 0;
    for (let k = 0; k < runs.length; k += 2) {
      const [open, close] = [runs[k], runs[k + 1]];
      const length = open[0].length;
      if (length > 2 || close[0].length !== length) return null;
      const start = open.index + length;
      const inner = part.slice(start, close.index);
      if (inner === "" || BLANK_OR_MARK.test(inner[0]) || BLANK_OR_MARK.test(inner[inner.length - 1])) return null;
      if (open.index > at) inline.push(part.slice(at, open.index));
      inline.push({ mark: length === 2 ? "strong" : "em", text: inner });
      at = close.index + length;
    }
    if (at < part.length) inline.push(part.slice(at));
  }
  return inline;
}

const HEADING = /^(#{1,6}) +(.*?)(?: +#+)? *$/;
const BULLET = /^([-*+]) (\[[ xX]\] )?(.*)$/;
const ORDERED = /^(\d{1,9})([.)]) (.*)$/;
// A line that starts a paragraph for sure: not a blank, a mark that may open another block,
// or a number that may open a list.
const PLAIN_START = /^[^\s#>\-+=_`~<|$[:\\*\d]|^\*\*?(?![ *])|^`(?!`)|^\d+(?![.)\d])/;

type Line =
  | { kind: "blank" }
  | { kind: "heading"; level: number; inline: Inline }
  | { kind: "item"; marker: string; ordered: boolean; start: number; item: Item }
  | { kind: "text"; text: string }
  | { kind: "unsure" };

function readItem(marker: string, ordered: boolean, start: number, box: string | null, rest: string): Line {
  if (!PLAIN_START.test(rest)) return { kind: "unsure" };
  const inline = readInline(rest.trimEnd());
  if (!inline) return { kind: "unsure" };
  const item: Item = box === null ? { checked: null, inline } : { checked: box[1] !== " ", box, inline };
  return { kind: "item", marker, ordered, start, item };
}

// An item of a list that mixes tasks and other items: a box is only text there.
function boxAsText(item: Item): Item {
  if (item.box === undefined) return item;
  const [first, ...rest] = item.inline;
  const inline: Inline = typeof first === "string" ? [item.box + first, ...rest] : [item.box, ...item.inline];
  return { checked: null, inline };
}

function classify(raw: string): Line {
  const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
  if (line.trim() === "") return { kind: "blank" };
  // Two blanks at the end are a line break.
  if (/ {2}$/.test(line)) return { kind: "unsure" };
  const heading = HEADING.exec(line);
  if (heading) {
    const inline = heading[2] ? readInline(heading[2]) : null;
    return inline ? { kind: "heading", level: heading[1].length, inline } : { kind: "unsure" };
  }
  const bullet = BULLET.exec(line);
  if (bullet) {
    return readItem(bullet[1], false, 1, bullet[2] ?? null, bullet[3]);
  }
  const ordered = ORDERED.exec(line);
  if (ordered) return readItem(ordered[2], true, Number(ordered[1]), null, ordered[3]);
  return PLAIN_START.test(line) ? { kind: "text", text: line.trimEnd() } : { kind: "unsure" };
}

/** The note's first blocks that can be read for sure, up to about a screen of text. */
export function readOpening(text: string): Block[] {
  const whole = stripByteOrderMark(text);
  const cut = whole.length > HEAD_LIMIT ? whole.lastIndexOf("\n", HEAD_LIMIT) : -1;
  const lines = (cut >= 0 ? whole.slice(0, cut) : whole).split("\n");
  const blocks: Block[] = [];
  let paragraph: string[] = [];
  // Whether a blank line came after the last block.
  let blankAfter = false;
  const endParagraph = (): boolean => {
    if (paragraph.length === 0) return true;
    const inline = readInline(paragraph.join(" "));
    paragraph = [];
    if (!inline) return false;
    blocks.push({ kind: "paragraph", inline });
    blankAfter = false;
    return true;
  };
  let read = 0;
  let index = 0;
  for (; index < lines.length; index++) {
    const line = classify(lines[index]);
    if (line.kind === "unsure") break;
    const last = blocks[blocks.length - 1];
    if (line.kind === "blank") {
      if (!endParagraph()) break;
      blankAfter = true;
      // Enough for a screen (a list may still go on after the blank: see below).
      if (read > TEXT_LIMIT) break;
      continue;
    }
    read += lines[index].length + 1;
    if (line.kind === "text") {
      // A line right after a list item goes on with the item's text.
      if (paragraph.length === 0 && last?.kind === "list" && !blankAfter) break;
      paragraph.push(line.text);
      continue;
    }
    if (line.kind === "item") {
      // Only a list that starts at one breaks into a paragraph.
      if (paragraph.length > 0 && line.ordered && line.start !== 1) break;
      if (!endParagraph()) break;
      const current = blocks[blocks.length - 1];
      const task = line.item.checked !== null;
      if (current?.kind === "list" && current.marker === line.marker && current.ordered === line.ordered) {
        // After a blank, one more item makes the list loose.
        if (blankAfter) break;
        if (current.mixed) {
          current.items.push(boxAsText(line.item));
          continue;
        }
        if (current.task === task) {
          current.items.push(line.item);
          continue;
        }
        // Tasks and other items in one list: the editor shows their boxes as text.
        current.mixed = true;
        current.task = false;
        current.items = [...current.items, line.item].map(boxAsText);
        continue;
      }
      blocks.push({
        kind: "list",
        marker: line.marker,
        ordered: line.ordered,
        start: line.start,
        task,
        items: [line.item],
      });
      blankAfter = false;
      continue;
    }
    if (!endParagraph()) break;
    blocks.push(line);
    blankAfter = false;
  }
  // At the note's end its last paragraph and list are whole; before, either may go on (a list
  // with an indented or a lazy line).
  if (index === lines.length && cut < 0) endParagraph();
  else if (blocks[blocks.length - 1]?.kind === "list") blocks.pop();
  return blocks;
}

function element(tag: string, ...children: (Node | string)[]): HTMLElement {
  const made = document.createElement(tag);
  made.append(...children);
  return made;
}

function drawInline(inline: Inline): (Node | string)[] {
  return inline.map((part) => (typeof part === "string" ? part : element(part.mark, part.text)));
}

function drawItem(item: Item): HTMLElement {
  const text = element("p", ...drawInline(item.inline));
  if (item.checked === null) return element("li", text);
  const box = element("input") as HTMLInputElement;
  box.type = "checkbox";
  box.checked = item.checked;
  box.tabIndex = -1;
  const drawn = element("li", element("label", box, element("span")), element("div", text));
  drawn.setAttribute("data-checked", String(item.checked));
  return drawn;
}

function drawBlock(block: Block): HTMLElement {
  if (block.kind === "heading") return element(`h${block.level}`, ...drawInline(block.inline));
  if (block.kind === "paragraph") return element("p", ...drawInline(block.inline));
  const list = element(block.ordered ? "ol" : "ul", ...block.items.map(drawItem));
  list.className = "tight";
  list.setAttribute("data-tight", "true");
  if (block.task) list.setAttribute("data-type", "taskList");
  if (block.ordered && block.start !== 1) list.setAttribute("start", String(block.start));
  return list;
}

/** Fills `target` with the note's first blocks, drawn as the editor draws them. */
export function drawNotePreview(target: HTMLElement, text: string): void {
  target.replaceChildren(...readOpening(text).map(drawBlock));
}

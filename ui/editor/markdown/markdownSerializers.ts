import type { Mark, Node as PMNode } from "@tiptap/pm/model";
import { TableMap } from "@tiptap/pm/tables";
import MarkdownIt from "markdown-it";
import { isFrontMatterBlock } from "./frontMatter";
import {
  type BareDollar,
  codeFence,
  codeSpanDelimiters,
  escapeDestination,
  escapeMarkdownText,
  escapeTitle,
  EDGE_SPACE,
  protectBlockEdges,
} from "./markdownText";
import { isRawHtml } from "./rawHtml";

/** The part of the Markdown writer's state that the node writers use. */
export interface WriterState {
  out: string;
  /** Finished output moved out of `out` (see `spill`). */
  spilled?: string[];
  /** Length of `out` right after the last hard break. */
  lineStartAt?: number;
  /** Marks whose surrounding white space the base writer still has to fix up. */
  inlines?: { start: number; end?: number }[];
  delim: string;
  atBlockStart: boolean;
  inAutolink?: boolean;
  inTable?: boolean;
  /** The marker of the bullet item being written, until its content starts. */
  bulletMarker?: string;
  /** Set while the items of a tight list are written. */
  inTightList?: boolean;
  /** The block whose end is still to be written. */
  closed?: PMNode | null;
  flushClose(size?: number): void;
  /** Set when a "$" may be written after this text block on the same line (a table cell's later blocks). */
  dollarsFollow?: boolean;
  nodes: unknown;
  marks: unknown;
  options: unknown;
  write(content?: string): void;
  text(text: string, escape?: boolean): void;
  ensureNewLine(): void;
  closeBlock(node: PMNode): void;
  renderInline(parent: PMNode, fromBlockStart?: boolean): void;
  renderContent(parent: PMNode): void;
  render(node: PMNode, parent: PMNode, index: number): void;
  renderList(node: PMNode, delim: string, firstDelim: (index: number) => string): void;
  wrapBlock(delim: string, firstDelim: string | null, node: PMNode, f: () => void): void;
  repeat(text: string, n: number): string;
}

type NodeWriter = (state: WriterState, node: PMNode, parent: PMNode, index: number) => void;

// The writer appends to one string and its helpers test the end of it; on a long note every
// such test copies the whole string. Finished blocks are therefore moved out of `out` into
// `spilled`, leaving a short tail (enough for the end-of-output tests) in place.
const KEPT_TAIL = 2;

export function spill(state: WriterState): void {
  if (state.out.length <= KEPT_TAIL * 64) return;
  // Marks still waiting for their white-space fix-up hold positions into `out`.
  if (state.inlines?.some((inline) => inline.start > 0)) return;
  (state.spilled ??= []).push(state.out.slice(0, -KEPT_TAIL));
  state.out = state.out.slice(-KEPT_TAIL);
  state.lineStartAt = -1;
}

/** Everything the state has written. */
export function writtenText(state: WriterState): string {
  return (state.spilled?.join("") ?? "") + state.out;
}

function atLineStart(state: WriterState): boolean {
  return state.atBlockStart || state.out.length === state.lineStartAt;
}

const hasMark = (node: PMNode, name: string) => node.marks.some((mark) => mark.type.name === name);

/**
 * Whether a "$" may come later in the paragraph from something other than ordinary text
 * (a formula, code, raw HTML, a link's address): one that could end a formula opened by a
 * bare "$" of the text at `index`.
 */
function dollarFollows(parent: PMNode, index: number): boolean {
  for (let i = index; i < parent.childCount; i++) {
    const child = parent.child(i);
    for (const mark of child.marks) {
      if (mark.type.name === "link" && `${mark.attrs.href ?? ""}${mark.attrs.title ?? ""}`.includes("$")) return true;
    }
    if (i === index) continue;
    if (child.type.name === "inlineMath") return true;
    if (child.isText && child.text!.includes("$") && (hasMark(child, "code") || isRawHtml(child))) return true;
  }
  return false;
}

/**
 * Which "$" of a text may stay bare: those that can end no formula when read again (a blank
 * or the block start before it, or a digit after it), and, when nothing but ordinary text
 * follows, those that can only open one. So "$5 and $10" is written as it stands, and text
 * the writer writes never reads back as a formula.
 */
function bareDollars(state: WriterState, node: PMNode, parent: PMNode, index: number): BareDollar {
  const tail = state.out;
  const before = tail.length ? tail[tail.length - 1] : undefined;
  const last = index === parent.childCount - 1 && node.marks.length === 0;
  let follows: boolean | undefined;
  return (line, i, lineNumber) => {
    const previous = i > 0 ? line[i - 1] : lineNumber > 0 ? "\n" : before;
    const next = i + 1 < line.length ? line[i + 1] : undefined;
    const atEnd = next === undefined;
    const mayClose = previous !== undefined && !/\s/.test(previous) && (atEnd || !/\d/.test(next));
    if (mayClose) return false;
    const mayOpen = atEnd ? !last : next !== "$" && !/\s/.test(next);
    return !mayOpen || !(follows ??= state.dollarsFollow === true || dollarFollows(parent, index));
  };
}

export const writeText: NodeWriter = (state, node, parent, index) => {
  // Inside <...> nothing is an escape, so an autolink is written as it stands; raw HTML
  // from the note goes back as it was read.
  if (state.inAutolink || isRawHtml(node)) {
    state.text(node.text!, false);
    return;
  }
  let text = node.text!;
  let lead = "";
  // A digit right after a formula's closing "$" would keep it from closing.
  if (/^\d/.test(text) && index > 0 && parent?.child(index - 1).type.name === "inlineMath" && state.out.endsWith("$")) {
    lead = `&#${text.charCodeAt(0)};`;
    text = text.slice(1);
  }
  const dollars = text.includes("$") && parent ? bareDollars(state, node, parent, index) : undefined;
  state.text(lead + escapeMarkdownText(text, !lead && atLineStart(state), dollars), false);
};

export const writeHardBreak: NodeWriter = (state, node, parent, index) => {
  for (let i = index + 1; i < parent.childCount; i++) {
    if (parent.child(i).type !== node.type) {
      if (state.inTable) {
        state.write(" ");
        return;
      }
      // A line break inside raw HTML is the HTML's own line end.
      state.write(isRawHtml(node) ? "\n" : "\\\n");
      // Put the next line's indentation down now, so that a mark opening the line is
      // recorded after it (the base writer's white-space fix-up relies on that).
      state.write();
      state.lineStartAt = state.out.length;
      return;
    }
  }
};

/** Renders a text block's inline content; blanks that a reader trims go out as references. */
function writeInlineBlock(state: WriterState, node: PMNode, fromBlockStart: boolean): void {
  if (node.childCount === 0) return;
  state.write();
  const start = state.out.length;
  state.renderInline(node, fromBlockStart);
  if (hasEdgeSpace(node)) state.out = state.out.slice(0, start) + protectBlockEdges(state.out.slice(start));
}

function hasEdgeSpace(node: PMNode): boolean {
  const first = node.firstChild?.text ?? "";
  const last = node.lastChild?.text ?? "";
  return EDGE_SPACE.test(first.charAt(0)) || EDGE_SPACE.test(last.charAt(last.length - 1));
}

// An empty paragraph has no Markdown form: it writes nothing, not even a block end, so that
// no stray line break appears where it stood.
export const writeParagraph: NodeWriter = (state, node) => {
  if (node.childCount === 0) return;
  writeInlineBlock(state, node, true);
  state.closeBlock(node);
};

export const writeHeading: NodeWriter = (state, node) => {
  state.write(state.repeat("#", node.attrs.level as number) + " ");
  state.write();
  const start = state.out.length;
  writeInlineBlock(state, node, false);
  // A run of "#" ending the text would be read as the heading's closing sequence.
  const closing = /(^|[ \t])#+[ \t]*$/.exec(state.out.slice(start));
  if (closing) {
    const at = start + closing.index + closing[1].length;
    state.out = `${state.out.slice(0, at)}\\${state.out.slice(at)}`;
  }
  state.closeBlock(node);
};

function isEmptyParagraph(node: PMNode): boolean {
  return node.type.name === "paragraph" && node.childCount === 0;
}

/**
 * An item's blocks. An empty first paragraph before further blocks is left out, so that the
 * next block starts on the marker's line (after a blank line it would fall out of the item);
 * the reader puts the paragraph back (`leadingParagraphs`).
 */
function writeItemContent(state: WriterState, node: PMNode): void {
  const marker = state.bulletMarker;
  state.bulletMarker = undefined;
  node.forEach((child, _offset, i) => {
    if (i === 0 && node.childCount > 1 && isEmptyParagraph(child)) return;
    // On a "- " line, "---" would make the whole line a rule outside the list.
    if (
      child.type.name === "horizontalRule" &&
      marker === "- " &&
      (i === 0 || (i === 1 && isEmptyParagraph(node.child(0))))
    ) {
      state.write("***");
      state.closeBlock(child);
      return;
    }
    state.render(child, node, i);
  });
}

export const writeListItem: NodeWriter = (state, node) => {
  writeItemContent(state, node);
};

export const writeTaskItem: NodeWriter = (state, node) => {
  state.write(node.attrs.checked ? "[x] " : "[ ] ");
  writeItemContent(state, node);
};

const BLOCK_TAGS = new Set([
  "PRE",
  "DIV",
  "TABLE",
  "BLOCKQUOTE",
  "UL",
  "OL",
  "HR",
  "IMG",
  "H1",
  "H2",
  "H3",
  "H4",
  "H5",
  "H6",
]);

/**
 * A list item whose first content is a block other than a paragraph gets an empty paragraph
 * in front: items start with a paragraph, and without one the block would leave the item.
 */
export function leadingParagraphs(element: HTMLElement): void {
  // A list is tight when its own items show no paragraphs (a loose list nested inside does
  // not count); settle it before any paragraph is added.
  element.querySelectorAll("ul, ol").forEach((list) => {
    // (A raw HTML block is rendered as a paragraph but is not one of the list's.)
    const loose = [...list.children].some((item) =>
      [...item.children].some((child) => child.tagName === "P" && !child.hasAttribute("data-raw-html")),
    );
    list.setAttribute("data-tight", loose ? "false" : "true");
  });
  element.querySelectorAll("li").forEach((item) => {
    let first = item.firstChild;
    while (first && first.nodeType === 3 && !first.textContent!.trim()) first = first.nextSibling;
    if (first && first.nodeType === 1 && BLOCK_TAGS.has((first as Element).tagName)) {
      item.insertBefore(item.ownerDocument.createElement("p"), first);
    }
  });
}

function listIsTight(node: PMNode): boolean {
  return node.attrs.tight !== false;
}

/** How many lists of the same family directly precede this one (empty paragraphs write nothing). */
function adjacentIndex(parent: PMNode, index: number, family: (node: PMNode) => boolean): number {
  let count = 0;
  for (let i = index - 1; i >= 0; i--) {
    const before = parent.child(i);
    if (isEmptyParagraph(before)) continue;
    if (!family(before)) break;
    count++;
  }
  return count;
}

function isBulletFamily(node: PMNode): boolean {
  return node.type.name === "bulletList" || node.type.name === "taskList";
}

function isSameFamily(a: PMNode, b: PMNode): boolean {
  return a.type === b.type || (isBulletFamily(a) && isBulletFamily(b));
}

function renderList(state: WriterState, node: PMNode, delim: string, first: (i: number) => string): void {
  // A list's own tight flag decides, whatever the writer's default is.
  const options = state.options as { tightLists?: boolean };
  // In a tight list, a list right after another one of its family in the same item starts
  // on the next line: its other marker keeps it apart, a blank line would make the list loose.
  if (state.inTightList && state.closed && isSameFamily(state.closed, node)) state.flushClose(1);
  const before = options.tightLists;
  options.tightLists = listIsTight(node);
  state.renderList(node, delim, first);
  options.tightLists = before;
}

// A bullet list right after another one would merge with it when read again, so directly
// following bullet lists alternate between "-" and "*" (as ordered lists alternate their
// delimiter).
export const writeBulletList: NodeWriter = (state, node, parent, index) => {
  const marker = adjacentIndex(parent, index, isBulletFamily) % 2 ? "* " : "- ";
  renderList(state, node, "  ", () => {
    state.bulletMarker = marker;
    return marker;
  });
};

export const writeTaskList: NodeWriter = (state, node, parent, index) => {
  const marker = adjacentIndex(parent, index, isBulletFamily) % 2 ? "* " : "- ";
  renderList(state, node, "  ", () => marker);
};

export const writeOrderedList: NodeWriter = (state, node, parent, index) => {
  const start = (node.attrs.start as number | null) ?? 1;
  const width = String(start + node.childCount - 1).length;
  const separator = adjacentIndex(parent, index, (n) => n.type === node.type) % 2 ? ") " : ". ";
  renderList(state, node, state.repeat(" ", width + 2), (i) => {
    const n = String(start + i);
    return state.repeat(" ", width - n.length) + n + separator;
  });
};

function nothingWritten(state: WriterState): boolean {
  return !state.spilled?.length && state.out === "";
}

export const writeCodeBlock: NodeWriter = (state, node) => {
  const text = node.textContent;
  // A note's front matter opens it and is written exactly as it stands; anywhere else, or
  // once edited into something else, it is an ordinary code block.
  if (node.attrs.frontMatter && nothingWritten(state) && isFrontMatterBlock(text)) {
    state.text(text, false);
    state.closeBlock(node);
    return;
  }
  // In a tight list item, the fence follows the item's text directly (a blank line would
  // make the list loose).
  if (state.inTightList) state.flushClose(1);
  const fence = codeFence(text);
  // The rest of the fence's info string, after the language, is written back as it was read.
  const info = (node.attrs.fenceInfo as string | null) ?? "";
  state.write(fence + ((node.attrs.language as string | null) || "plaintext") + (info ? ` ${info}` : "") + "\n");
  state.text(text, false);
  // One line feed after a text (a text ending in a line feed keeps it); none after no text,
  // which would read back as an empty line.
  if (text) state.out += "\n";
  state.write(fence);
  state.closeBlock(node);
};

// Addresses are written the way the reader normalises them (percent-encoding, punycode host),
// so that reading a written address gives the same address back.
const addressNormaliser = new MarkdownIt();

export function normaliseAddress(href: string): string {
  return addressNormaliser.normalizeLink(href);
}

/** The "](address "title")" that ends a link or an image's link. */
export function linkDestination(href: string, title: string | null): string {
  return `](${escapeDestination(normaliseAddress(href))}${title ? ` "${escapeTitle(title)}"` : ""})`;
}

function imageMarkdown(node: PMNode): string {
  const title = node.attrs.title as string | null;
  const href = node.attrs.href as string | null;
  const image =
    "![" +
    escapeMarkdownText((node.attrs.alt as string | null) ?? "", false) +
    "](" +
    escapeDestination(normaliseAddress((node.attrs.src as string | null) ?? "")) +
    (title ? ` "${escapeTitle(title)}"` : "") +
    ")";
  return href ? `[${image}${linkDestination(href, null)}` : image;
}

export const writeImage: NodeWriter = (state, node) => {
  state.write(imageMarkdown(node));
  if (node.isBlock) state.closeBlock(node);
};

/** A bare "$" in a formula would end it when read again; written as "\$" it stays inside. */
function protectDollars(latex: string): string {
  return latex.replace(/\\[\\$]|\$/g, (m) => (m === "$" ? "\\$" : m));
}

function inlineLatex(latex: string): string {
  return protectDollars(latex.trim().replace(/\s*\n\s*/g, " "));
}

export const writeInlineMath: NodeWriter = (state, node) => {
  const latex = inlineLatex((node.attrs.latex as string | null) ?? "");
  // An empty formula has no form that reads back as a formula.
  if (latex) state.write(`$${latex}$`);
};

export const writeBlockMath: NodeWriter = (state, node) => {
  const latex = protectDollars(((node.attrs.latex as string | null) ?? "").trim());
  if (latex) {
    state.write("$$\n");
    state.text(latex, false);
    state.ensureNewLine();
    state.write("$$");
  }
  state.closeBlock(node);
};

// ---------------------------------------------------------------------------------------
// Tables are always written as pipe tables: every grid slot becomes one cell of one line,
// so spans, extra header cells and cells of several blocks keep their text (blocks and line
// breaks become blanks) and "|" is escaped.

function subState(state: WriterState): WriterState {
  const Ctor = state.constructor as new (nodes: unknown, marks: unknown, options: unknown) => WriterState;
  const sub = new Ctor(state.nodes, state.marks, state.options);
  sub.inTable = true;
  sub.lineStartAt = -1;
  return sub;
}

/**
 * Whether `nodes` may be written with a "$" that is not an escaped one of ordinary text: a
 * formula, code, raw HTML, an address or an image.
 */
function mayWriteDollar(nodes: PMNode[]): boolean {
  const holds = (node: PMNode): boolean => {
    if (node.type.name === "inlineMath" || node.type.name === "blockMath") return true;
    if (node.type.name === "image") return JSON.stringify(node.attrs).includes("$");
    if (node.isText) {
      if (node.marks.some((mark) => mark.type.name === "link" && JSON.stringify(mark.attrs).includes("$"))) return true;
      return node.text!.includes("$") && (hasMark(node, "code") || isRawHtml(node));
    }
    if (node.type.spec.code) return node.textContent.includes("$");
    let found = false;
    node.forEach((child) => {
      found ||= holds(child);
    });
    return found;
  };
  return nodes.some(holds);
}

function cellPieces(state: WriterState, node: PMNode, pieces: string[], after: PMNode[]): void {
  if (node.isTextblock && !node.type.spec.code) {
    // A cell is one line: only its first piece starts it, and a "$" of a later piece can
    // end a formula that a bare "$" of this one opens.
    const sub = subState(state);
    sub.dollarsFollow = mayWriteDollar(after);
    sub.renderInline(node, !pieces.some((piece) => piece.trim()));
    pieces.push(writtenText(sub));
  } else if (node.isTextblock) {
    const { open, close } = codeSpanDelimiters(node.textContent.replace(/\n/g, " "));
    if (node.textContent.trim()) pieces.push(open + node.textContent.replace(/\n/g, " ") + close);
  } else if (node.type.name === "blockMath") {
    const latex = inlineLatex((node.attrs.latex as string | null) ?? "");
    if (latex) pieces.push(`$${latex}$`);
  } else if (node.type.name === "image") {
    pieces.push(imageMarkdown(node));
  } else {
    const children: PMNode[] = [];
    node.forEach((child) => children.push(child));
    children.forEach((child, i) => cellPieces(state, child, pieces, [...children.slice(i + 1), ...after]));
  }
}

export function cellMarkdown(state: WriterState, cell: PMNode): string {
  const pieces: string[] = [];
  cellPieces(state, cell, pieces, []);
  const text = pieces
    // Only ordinary blanks: the other edge spaces are kept as character references below.
    .map((p) => p.replace(/[ \t]*\n[ \t]*/g, " ").replace(/^[ \t]+|[ \t]+$/g, ""))
    .filter(Boolean)
    .join(" ");
  return protectBlockEdges(text.replace(/\|/g, "\\|"));
}

export const writeTable: NodeWriter = (state, node) => {
  const map = TableMap.get(node);
  const written = new Set<number>();
  for (let row = 0; row < map.height; row++) {
    const cells: string[] = [];
    for (let col = 0; col < map.width; col++) {
      const pos = map.map[row * map.width + col];
      if (written.has(pos)) {
        cells.push("");
        continue;
      }
      written.add(pos);
      cells.push(cellMarkdown(state, node.nodeAt(pos)!));
    }
    if (row > 0) state.ensureNewLine();
    state.write("| " + cells.join(" | ") + " |");
    if (row === 0) {
      state.ensureNewLine();
      state.write("| " + Array.from({ length: map.width }, () => "---").join(" | ") + " |");
    }
  }
  state.closeBlock(node);
};

// ---------------------------------------------------------------------------------------
// Marks.

function isAutolink(mark: Mark, parent: PMNode, index: number): boolean {
  const href = mark.attrs.href as string;
  if (mark.attrs.title || !/^[A-Za-z][A-Za-z0-9+.-]*:[^\s<>]*$/.test(href) || normaliseAddress(href) !== href) {
    return false;
  }
  const content = parent.child(index);
  if (!content.isText || content.text !== href || content.marks[content.marks.length - 1] !== mark) return false;
  return index === parent.childCount - 1 || !mark.isInSet(parent.child(index + 1).marks);
}

export const linkMark = {
  open(state: WriterState, mark: Mark, parent: PMNode, index: number) {
    state.inAutolink = isAutolink(mark, parent, index);
    return state.inAutolink ? "<" : "[";
  },
  close(state: WriterState, mark: Mark) {
    const autolink = state.inAutolink;
    state.inAutolink = undefined;
    if (autolink) return ">";
    return linkDestination((mark.attrs.href as string | null) ?? "", mark.attrs.title as string | null);
  },
  mixable: true,
};

export const codeMark = {
  open(_state: WriterState, _mark: Mark, parent: PMNode, index: number) {
    return codeSpanDelimiters(parent.child(index).text ?? "").open;
  },
  close(_state: WriterState, _mark: Mark, parent: PMNode, index: number) {
    return codeSpanDelimiters(parent.child(index - 1).text ?? "").close;
  },
  escape: false,
};

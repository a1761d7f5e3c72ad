import type { AnyExtension, Editor } from "@tiptap/core";
import { Fragment, type Mark, type Node as PMNode, type ParseOptions, type Schema } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import type MarkdownIt from "markdown-it";
import { Markdown } from "tiptap-markdown";
import { keepCodeWhiteSpace, markCodeWhiteSpace } from "./codeWhiteSpace";
import { frontMatterHtml, splitFrontMatter } from "./frontMatter";
import { configureMarkdownIt } from "./markdownIt";
import { spill, writtenText, type WriterState } from "./markdownSerializers";
import { stripByteOrderMark, withFinalLineBreak } from "./markdownText";

export { sameNoteText } from "./markdownText";
import { documentOfBlocks, normalizedTopBlock, normalizeForWriting } from "./normalizeForWriting";
import { formatAttributes, RawHtml } from "./noteSchema";
import { readNoteDocument, readNoteInParts, type NoteParts } from "./tokenReader";

// The markdown extension of the editor: the base extension with the note format's reading
// rules installed once on its markdown-it instance, a faster clean-up of the rendered HTML,
// a writer that stays linear on long notes, and a byte-order mark dropped before reading.

/** What the markdown extension keeps in `editor.storage.markdown`. */
export interface MarkdownStorageShape {
  getMarkdown(): string;
  parser: {
    md: MarkdownIt;
    parse(content: unknown, options?: { inline?: boolean }): unknown;
    editor: Editor;
    normalizeDOM(node: HTMLElement, options: { inline?: boolean; content?: string }): HTMLElement;
    normalizeInline(node: HTMLElement, content: string): void;
  };
  serializer: { serialize(content: PMNode | Fragment): string };
  /**
   * A write of a whole note that can be done a part at a time (see `WritingJob`): its text
   * is the note's text as saved, as `getNoteText` gives it.
   */
  startWriting(doc: PMNode): WritingJob;
  /** A whole note's document, read as the editor reads its content. */
  readNote(text: string): PMNode;
  /** A note to be read a part at a time, or null when it must be read whole. */
  readNoteInParts(text: string): NoteParts | null;
}

/**
 * A document being written out a part at a time, so that a long note's write never holds the
 * page for long: the same writer calls on the same state as a write in one go, so the text is
 * the same. The document is a snapshot (documents never change); the text is that of the
 * document the job was started with.
 */
export interface WritingJob {
  /** Writes until `deadline` (a `performance.now()` time) has passed; true once all is written. */
  run(deadline: number): boolean;
  /** The note's whole text, once `run` has returned true. */
  text(): string;
}

export function markdownStorage(editor: Editor): MarkdownStorageShape {
  return (editor.storage as unknown as { markdown: MarkdownStorageShape }).markdown;
}

/** Whole document as note Markdown. */
export function getMarkdown(editor: Editor): string {
  return markdownStorage(editor).getMarkdown();
}

/** The note's text as it is saved: its Markdown, ending with one line break. */
export function getNoteText(editor: Editor): string {
  return withFinalLineBreak(getMarkdown(editor));
}

// Elements a paragraph's inline content is rendered as; a line feed after one of them is a
// soft line break of the text (a blank), not the line end markdown-it puts after a block.
const INLINE_TAGS = new Set(["A", "CODE", "EM", "STRONG", "S", "SPAN"]);
// The text the editor's HTML reader drops as formatting white space.
const LONE_LINE_FEED = /^(\n\s\s|\n)$/;

/**
 * The reader's clean-up of the rendered HTML, as the base does it (blocks out of paragraphs,
 * the line feed markdown-it puts after a block dropped outside code), but touching only the
 * text that changes: the base rewrites the text after every element, which is slow on a
 * long note.
 */
function installReaderCleanUp(parser: MarkdownStorageShape["parser"]): void {
  const blockSelector = Object.values(parser.editor.schema.nodes)
    .filter((type) => type.isBlock)
    .flatMap((type) => type.spec.parseDOM?.map((rule) => ("tag" in rule ? rule.tag : undefined)) ?? [])
    .filter(Boolean)
    .join(",");
  parser.normalizeDOM = (node, { inline, content }) => {
    // Images are blocks: the link around one is kept on the image itself, and an image in
    // mid-text (inside a link, say) splits its paragraph.
    for (const image of [...node.getElementsByTagName("img")]) {
      const href = image.closest("a")?.getAttribute("href");
      if (href != null) image.setAttribute("data-href", href);
      const paragraph = image.parentElement?.closest("p");
      if (paragraph) extractFromParagraph(image, paragraph);
    }
    // So does any other block element found inside a paragraph.
    node.querySelectorAll("p").forEach((paragraph) => {
      for (const child of [...paragraph.children])
        if (child.matches(blockSelector)) extractFromParagraph(child, paragraph);
    });
    const doc = node.ownerDocument;
    const walker = doc.createTreeWalker(node, 1 /* elements */, {
      acceptNode: (el) => ((el as Element).tagName === "PRE" ? 2 /* skip subtree */ : 1),
    });
    for (let el = walker.nextNode(); el; el = walker.nextNode()) {
      if (INLINE_TAGS.has((el as Element).tagName)) continue;
      const next = el.nextSibling;
      if (next?.nodeType === 3 && (next as Text).data.startsWith("\n"))
        (next as Text).data = (next as Text).data.slice(1);
    }
    markCodeWhiteSpace(node);
    keepBlankCodeLines(node);
    if (inline) parser.normalizeInline(node, content ?? "");
    return node;
  };
}

/**
 * A code block's text of nothing but a line feed (and two blanks) would be dropped as
 * formatting white space when the HTML is read again; as a line break the code parser turns
 * it back into the line feed.
 */
function keepBlankCodeLines(root: HTMLElement): void {
  root.querySelectorAll("pre > code").forEach((code) => {
    for (const child of [...code.childNodes]) {
      if (child.nodeType !== 3 || !LONE_LINE_FEED.test((child as Text).data)) continue;
      const rest = (child as Text).data.slice(1);
      child.replaceWith(code.ownerDocument.createElement("br"), ...(rest ? [rest] : []));
    }
  });
}

/** Whether a piece of a split paragraph holds anything a paragraph would show. */
function holdsContent(element: Element): boolean {
  if (/\S/.test(element.textContent ?? "")) return true;
  for (const inner of element.getElementsByTagName("*")) {
    if (inner.tagName === "IMG" || inner.tagName === "BR" || inner.hasAttribute("data-type")) return true;
  }
  return false;
}

/**
 * Moves a block element out of its paragraph, splitting the paragraph (and any inline
 * elements around the block, such as a link) into the parts before and after it.
 */
function extractFromParagraph(element: Element, paragraph: Element): void {
  const chain: Element[] = [];
  for (let at = element.parentElement!; at !== paragraph; at = at.parentElement!) chain.unshift(at);
  // The part before the block, with copies of the inline elements it was inside.
  const before = paragraph.cloneNode() as Element;
  let into: Element = before;
  let from: Element = paragraph;
  for (const inner of [...chain, element]) {
    while (from.firstChild && from.firstChild !== inner) into.appendChild(from.firstChild);
    if (inner === element) break;
    into = into.appendChild(inner.cloneNode()) as Element;
    from = inner;
  }
  // Changes inside the (small) paragraph first: each change to the long list of blocks
  // around it is the slow part.
  element.remove();
  if (holdsContent(paragraph)) paragraph.before(element);
  else paragraph.replaceWith(element);
  if (holdsContent(before)) element.before(before);
}

type NodeWriters = Record<string, (state: WriterState, node: PMNode, parent: PMNode, index: number) => void>;
type WriterStateClass = new (nodes: unknown, marks: unknown, options: unknown) => WriterState;

/**
 * Sets the writer up once per editor: the writer tables are built once (the base rebuilds
 * them on every call), finished blocks are spilled out of the growing output, and the
 * document's white space is normalised first, a top-level block at a time, each block
 * normalised once for all the documents that share it. A write in one go and a write a
 * part at a time are one job.
 */
function installWriter(storage: MarkdownStorageShape, schema: Schema): void {
  const serializer = storage.serializer;
  const base = serializer as unknown as { nodes: NodeWriters; marks: unknown; serialize(content: unknown): string };
  const nodes: NodeWriters = { ...base.nodes };
  // Strike mixes with emphasis as emphasis mixes with strong: "~~a *b* c~~" stays one strike.
  const baseMarks = base.marks as Record<string, object>;
  if (baseMarks.strike) baseMarks.strike = { ...baseMarks.strike, mixable: true };
  let current: WriterState | null = null;
  for (const [name, write] of Object.entries(nodes)) {
    nodes[name] = (state, node, parent, index) => {
      current ??= state;
      // Before a block starts, everything written so far is final.
      if (node.isBlock) spill(state);
      write(state, node, parent, index);
    };
  }
  Object.defineProperty(serializer, "nodes", { value: nodes });
  Object.defineProperty(serializer, "marks", { value: base.marks });

  // The base makes its own writer state; one small write shows its class and options, and
  // every job makes its state the same way.
  const serialize = base.serialize.bind(serializer);
  current = null;
  serialize(schema.topNodeType.create(null, schema.nodes.paragraph.create(null, schema.text("x"))));
  const model = current as WriterState | null;
  if (!model) throw new Error("the Markdown writer wrote nothing");
  const StateClass = model.constructor as WriterStateClass;
  keepCodeBlanksInsideMarks(StateClass);
  closeMarksWhereTheyOpened(StateClass);
  longerMarksOutside(StateClass);
  const options = { ...(model.options as object) };
  const newState = () => new StateClass(nodes, base.marks, { ...options });

  const normalized = new WeakMap<PMNode, PMNode>();
  // The job also gives the document's Markdown as the serializer returns it (no final line break).
  const startWriting = (doc: PMNode): WritingJob & { markdown(): string } => {
    const state = newState();
    const blocks: PMNode[] = [];
    let parent: PMNode | null = null;
    let index = 0;
    return {
      run(deadline) {
        const count = doc.childCount;
        while (blocks.length < count) {
          blocks.push(normalizedTopBlock(doc.child(blocks.length), normalized));
          if (blocks.length % 64 === 0 && performance.now() >= deadline) return false;
        }
        parent ??= documentOfBlocks(doc, blocks);
        while (index < count) {
          state.render(parent.child(index), parent, index);
          index += 1;
          if (index < count && performance.now() >= deadline) return false;
        }
        return true;
      },
      text: () => withFinalLineBreak(writtenText(state)),
      markdown: () => writtenText(state),
    };
  };
  storage.startWriting = startWriting;

  serializer.serialize = (content) => {
    // A copied slice (or any piece other than a whole document) is written as the base writes it.
    if (content instanceof Fragment || content.type !== schema.topNodeType) {
      current = null;
      const tail = serialize(normalizeForWriting(content));
      const state = current as WriterState | null;
      return state ? writtenText(state) : tail;
    }
    const job = startWriting(content);
    job.run(Infinity);
    return job.markdown();
  };
}

const blanksKept = new WeakSet<WriterStateClass>();

/** Whether a text block holds code with white space at an edge. */
function holdsCodeWithEdgeBlanks(parent: PMNode): boolean {
  for (let i = 0; i < parent.childCount; i++) {
    const child = parent.child(i);
    if (!child.isText || child.marks.length < 2) continue;
    const text = child.text!;
    if ((/^\s/.test(text) || /\s$/.test(text)) && child.marks.some((mark) => mark.type.name === "code")) return true;
  }
  return false;
}

/**
 * The writer moves blanks at the inner edges of emphasis outside its markers; blanks at the
 * edges of code are the code's own and stay inside its backticks ("**`a `**"). The writer
 * asks about each mark while it looks at one inline node, which is noted for the question.
 */
function keepCodeBlanksInsideMarks(StateClass: WriterStateClass): void {
  if (blanksKept.has(StateClass)) return;
  blanksKept.add(StateClass);
  type Info = { expelEnclosingWhitespace?: boolean } | undefined;
  type Tracked = { inlineNode?: PMNode | null; getMark(name: string): Info };
  const proto = StateClass.prototype as { renderInline(this: Tracked, parent: PMNode, fromBlockStart?: boolean): void };
  const { renderInline } = proto;
  proto.renderInline = function (parent, fromBlockStart) {
    // Most text blocks hold no such code: they are written as the writer writes them.
    if (!holdsCodeWithEdgeBlanks(parent)) return renderInline.call(this, parent, fromBlockStart);
    const forEach: PMNode["forEach"] = (f) =>
      parent.forEach((child, offset, index) => {
        this.inlineNode = child;
        f(child, offset, index);
      });
    const tracked = Object.create(parent, { forEach: { value: forEach } }) as PMNode;
    const getMark = this.getMark;
    this.getMark = (name) => {
      const info = getMark.call(this, name);
      const node = this.inlineNode;
      if (!node || !info?.expelEnclosingWhitespace || !node.marks.some((mark) => mark.type.name === "code"))
        return info;
      return { ...info, expelEnclosingWhitespace: false };
    };
    try {
      return renderInline.call(this, tracked, fromBlockStart);
    } finally {
      this.inlineNode = null;
      this.getMark = getMark;
    }
  };
}

const ordered = new WeakSet<WriterStateClass>();
const REORDERED = new Set(["bold", "italic", "strike"]);

/**
 * Of the emphasis marks on a text, the one that goes on further is opened first, so that the
 * shorter one closes inside it: "_**NOTE**: text._" is written "***NOTE**: text.*", where
 * the writer, keeping the schema's order, closed both and opened one again ("****").
 */
function longerMarksOutside(StateClass: WriterStateClass): void {
  if (ordered.has(StateClass)) return;
  ordered.add(StateClass);
  const proto = StateClass.prototype as { renderInline(parent: PMNode, fromBlockStart?: boolean): void };
  const { renderInline } = proto;
  proto.renderInline = function (parent, fromBlockStart) {
    const reordered = reorderedChildren(parent);
    if (!reordered) return renderInline.call(this, parent, fromBlockStart);
    const forEach: PMNode["forEach"] = (f) =>
      parent.forEach((_child, offset, index) => f(reordered[index], offset, index));
    return renderInline.call(this, Object.create(parent, { forEach: { value: forEach } }) as PMNode, fromBlockStart);
  };
}

/** The children with their emphasis marks ordered by how far each goes on, or null when none moves. */
function reorderedChildren(parent: PMNode): PMNode[] | null {
  const children: PMNode[] = [];
  let several = false;
  parent.forEach((child) => {
    children.push(child);
    several ||= child.marks.filter((mark) => REORDERED.has(mark.type.name)).length > 1;
  });
  if (!several) return null;
  // Per mark, the last child of the run it is in, found from the end.
  const reach = new Map<string, number[]>();
  for (const name of REORDERED) {
    const ends = new Array<number>(children.length);
    for (let i = children.length - 1; i >= 0; i--) {
      const next = children[i + 1];
      ends[i] = next && next.marks.some((mark) => mark.type.name === name) ? ends[i + 1] : i;
    }
    reach.set(name, ends);
  }
  let changed = false;
  const result = children.map((child, index) => {
    const slots: number[] = [];
    child.marks.forEach((mark, i) => {
      if (REORDERED.has(mark.type.name)) slots.push(i);
    });
    if (slots.length < 2) return child;
    const end = (mark: Mark) => reach.get(mark.type.name)![index];
    const picked = slots.map((i) => child.marks[i]);
    const sorted = [...picked].sort((a, b) => end(b) - end(a));
    if (sorted.every((mark, i) => mark === picked[i])) return child;
    changed = true;
    const marks = [...child.marks];
    slots.forEach((slot, i) => (marks[slot] = sorted[i]));
    return child.mark(marks);
  });
  return changed ? result : null;
}

const closingFixed = new WeakSet<WriterStateClass>();

/**
 * The base state notes where each mark with movable blanks opens and closes, to fix its
 * blanks up once closed, but gives a close to whichever mark was noted last: of two marks
 * closing together ("***a***") the outer one stays open for good, and as its note holds a
 * place in the output, no finished output is ever spilled again (every later write copies
 * the whole text). A close goes to the note of its own mark.
 */
function closeMarksWhereTheyOpened(StateClass: WriterStateClass): void {
  if (closingFixed.has(StateClass)) return;
  closingFixed.add(StateClass);
  type Note = { start: number; end?: number; delimiter: string };
  type Info = { open: unknown; expelEnclosingWhitespace?: boolean };
  type Tracked = { out: string; inlines: Note[]; marks: Record<string, Info> };
  type MarkString = (this: Tracked, mark: Mark, open: boolean, parent: PMNode, index: number) => string;
  const proto = StateClass.prototype as { markString: MarkString };
  const baseMarkString = (Object.getPrototypeOf(proto) as { markString: MarkString }).markString;
  const { markString } = proto;
  proto.markString = function (mark, open, parent, index) {
    const info = this.marks[mark.type.name];
    if (open || !info?.expelEnclosingWhitespace) return markString.call(this, mark, open, parent, index);
    const delimiter = typeof info.open === "string" ? info.open : undefined;
    for (let i = this.inlines.length - 1; i >= 0; i--) {
      const note = this.inlines[i];
      if (note.end === undefined && (delimiter === undefined || note.delimiter === delimiter)) {
        this.inlines[i] = { ...note, end: this.out.length };
        break;
      }
    }
    return baseMarkString.call(this, mark, open, parent, index);
  };
}

export const NoteMarkdown = Markdown.extend({
  addExtensions() {
    // The editor's own plain-text clipboard writer would run first; copying must give Markdown.
    const children = ((this.parent?.() ?? []) as AnyExtension[]).map((child) =>
      child.name === "markdownClipboard" ? child.extend({ priority: 1000 }) : child,
    );
    return [...children, RawHtml];
  },
  addGlobalAttributes() {
    return formatAttributes;
  },
  addCommands() {
    const base = this.parent?.() as Record<string, (...args: unknown[]) => (props: { tr: Transaction }) => boolean>;
    return {
      ...base,
      // Reading a note is no typing: a bare address in it stays text.
      setContent: (content: unknown, options?: { parseOptions?: ParseOptions }) => (props: { tr: Transaction }) => {
        props.tr.setMeta("preventAutolink", true);
        const parseOptions = keepCodeWhiteSpace(this.editor.schema, options?.parseOptions);
        return base.setContent(content, { ...options, parseOptions })(props);
      },
    } as never;
  },
  onBeforeCreate() {
    const content = this.editor.options.content;
    // Let the base set itself up on an empty text, then read the note with our rules in place.
    this.editor.options.content = "";
    this.parent?.({ editor: this.editor });
    const storage = markdownStorage(this.editor);
    this.editor.options.parseOptions = keepCodeWhiteSpace(this.editor.schema, this.editor.options.parseOptions);
    configureMarkdownIt(storage.parser.md);
    installReaderCleanUp(storage.parser);

    const parse = storage.parser.parse.bind(storage.parser);
    storage.parser.parse = (text, options) => {
      if (typeof text !== "string") return parse(text, options);
      const note = stripByteOrderMark(text);
      // Front matter only opens a whole note, never a piece inserted into one.
      const front = options?.inline ? null : splitFrontMatter(note);
      return front ? frontMatterHtml(front.block) + (parse(front.rest, options) as string) : parse(note, options);
    };
    installWriter(storage, this.editor.schema);

    // The HTML path's clean-up applied to HTML already rendered from the note's tokens.
    const md = storage.parser.md;
    const rendered = (html: string) => {
      const render = md.render;
      md.render = () => html;
      try {
        return parse("") as string;
      } finally {
        md.render = render;
      }
    };
    storage.readNote = (text) => readNoteDocument(this.editor, md, text, rendered);
    storage.readNoteInParts = (text) => readNoteInParts(this.editor, md, text, rendered);

    const options = this.editor.options as { content: unknown; initialContent?: unknown };
    options.initialContent = content;
    if (typeof content !== "string") {
      options.content = storage.parser.parse(content) as typeof options.content;
      return;
    }
    options.content = storage.readNote(content);
  },
});

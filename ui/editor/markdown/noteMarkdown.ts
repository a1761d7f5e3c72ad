import type { AnyExtension, Editor } from "@tiptap/core";
import type { Fragment, Node as PMNode } from "@tiptap/pm/model";
import type MarkdownIt from "markdown-it";
import { Markdown } from "tiptap-markdown";
import { configureMarkdownIt } from "./markdownIt";
import { spill, writtenText, type WriterState } from "./markdownSerializers";
import { stripByteOrderMark } from "./markdownText";
import { normalizeForWriting } from "./normalizeForWriting";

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
}

export function markdownStorage(editor: Editor): MarkdownStorageShape {
  return (editor.storage as unknown as { markdown: MarkdownStorageShape }).markdown;
}

/** Whole document as note Markdown. */
export function getMarkdown(editor: Editor): string {
  return markdownStorage(editor).getMarkdown();
}

/**
 * The reader's clean-up of the rendered HTML, as the base does it (blocks out of paragraphs,
 * the line feed markdown-it puts after an element dropped outside code), but touching only
 * the text that changes: the base rewrites the text after every element, which is slow on
 * a long note.
 */
function installReaderCleanUp(parser: MarkdownStorageShape["parser"]): void {
  const blockSelector = Object.values(parser.editor.schema.nodes)
    .filter((type) => type.isBlock)
    .flatMap((type) => type.spec.parseDOM?.map((rule) => ("tag" in rule ? rule.tag : undefined)) ?? [])
    .filter(Boolean)
    .join(",");
  parser.normalizeDOM = (node, { inline, content }) => {
    // A block element inside a paragraph (an image in mid-text) splits the paragraph.
    node.querySelectorAll("p").forEach((paragraph) => {
      for (const child of [...paragraph.children]) if (child.matches(blockSelector)) extractFromParagraph(child);
    });
    const doc = node.ownerDocument;
    const walker = doc.createTreeWalker(node, 1 /* elements */, {
      acceptNode: (el) => ((el as Element).tagName === "PRE" ? 2 /* skip subtree */ : 1),
    });
    for (let el = walker.nextNode(); el; el = walker.nextNode()) {
      const next = el.nextSibling;
      if (next?.nodeType === 3 && (next as Text).data.startsWith("\n")) (next as Text).data = (next as Text).data.slice(1);
    }
    if (inline) parser.normalizeInline(node, content ?? "");
    return node;
  };
}

function extractFromParagraph(element: Element): void {
  const paragraph = element.parentElement!;
  const before = paragraph.cloneNode() as Element;
  while (paragraph.firstChild && paragraph.firstChild !== element) before.appendChild(paragraph.firstChild);
  if (before.childNodes.length > 0) paragraph.before(before);
  paragraph.before(element);
  if (paragraph.childNodes.length === 0) paragraph.remove();
}

type NodeWriters = Record<string, (state: WriterState, node: PMNode, parent: PMNode, index: number) => void>;

/**
 * Sets the writer up once per editor: the writer tables are built once (the base rebuilds
 * them on every call), finished blocks are spilled out of the growing output, and the
 * document's white space is normalised first.
 */
function installWriter(serializer: MarkdownStorageShape["serializer"]): void {
  const base = serializer as unknown as { nodes: NodeWriters; marks: unknown; serialize(content: unknown): string };
  const nodes: NodeWriters = { ...base.nodes };
  let current: WriterState | null = null;
  for (const [name, write] of Object.entries(nodes)) {
    nodes[name] = (state, node, parent, index) => {
      // The first writer called gets the main state; cell writers use states of their own.
      current ??= state;
      // Before a block starts, everything written so far is final.
      if (node.isBlock) spill(state);
      write(state, node, parent, index);
    };
  }
  Object.defineProperty(serializer, "nodes", { value: nodes });
  Object.defineProperty(serializer, "marks", { value: base.marks });
  const serialize = base.serialize.bind(serializer);
  serializer.serialize = (content) => {
    current = null;
    const tail = serialize(normalizeForWriting(content));
    const state = current as WriterState | null;
    return state ? writtenText(state) : tail;
  };
}

export const NoteMarkdown = Markdown.extend({
  addExtensions() {
    // The editor's own plain-text clipboard writer would run first; copying must give Markdown.
    return ((this.parent?.() ?? []) as AnyExtension[]).map((child) =>
      child.name === "markdownClipboard" ? child.extend({ priority: 1000 }) : child,
    );
  },
  onBeforeCreate() {
    const content = this.editor.options.content;
    // Let the base set itself up on an empty text, then read the note with our rules in place.
    this.editor.options.content = "";
    this.parent?.({ editor: this.editor });
    const storage = markdownStorage(this.editor);
    configureMarkdownIt(storage.parser.md);
    installReaderCleanUp(storage.parser);

    const parse = storage.parser.parse.bind(storage.parser);
    storage.parser.parse = (text, options) =>
      parse(typeof text === "string" ? stripByteOrderMark(text) : text, options);
    installWriter(storage.serializer);

    const options = this.editor.options as { content: unknown; initialContent?: unknown };
    options.initialContent = content;
    options.content = storage.parser.parse(content) as typeof options.content;
  },
});

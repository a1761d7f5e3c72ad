import type { AnyExtension, Editor, Extensions } from "@tiptap/core";
import type { Fragment, Node as PMNode } from "@tiptap/pm/model";
import type MarkdownIt from "markdown-it";
import { CodeBlockLowlight } from "@tiptap/extension-code-block-lowlight";
import { Image } from "@tiptap/extension-image";
import { Link } from "@tiptap/extension-link";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import { BlockMath, InlineMath } from "@tiptap/extension-mathematics";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import { Underline } from "@tiptap/extension-underline";
import { Placeholder } from "@tiptap/extensions";
import { StarterKit } from "@tiptap/starter-kit";
import { Markdown } from "tiptap-markdown";
import { codeHighlighter } from "./codeHighlighter";
import { configureMarkdownIt } from "./markdownIt";
import {
  codeMark,
  leadingParagraphs,
  linkMark,
  spill,
  writeBlockMath,
  writeBulletList,
  writeCodeBlock,
  writeHardBreak,
  writeHeading,
  writeImage,
  writeInlineMath,
  writeListItem,
  writeOrderedList,
  writeParagraph,
  writeTable,
  writeTaskItem,
  writeTaskList,
  writeText,
  writtenText,
  type WriterState,
} from "./markdownSerializers";
import { stripByteOrderMark } from "./markdownText";
import { mathRenderOptions } from "./mathRender";
import { normalizeForWriting } from "./normalizeForWriting";

export const editorPlaceholder = "输入 / 插入格式，或直接开始写作…";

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

// Node writers of the note format for the starter kit's members (keyed by extension name).
const starterKitWriters: Record<string, unknown> = {
  text: writeText,
  hardBreak: writeHardBreak,
  paragraph: writeParagraph,
  heading: writeHeading,
  bulletList: writeBulletList,
  orderedList: writeOrderedList,
  listItem: writeListItem,
  code: codeMark,
};

/**
 * The extension with the note format's writer (and reader hooks) in its storage. Like
 * `configure`, the result takes over the extension's whole configuration and skips it as
 * parent: otherwise fields that call their parent (the highlighter's plugins) would run twice.
 */
function withWriter<T extends AnyExtension>(extension: T, serialize: unknown, parse?: unknown): T {
  const markdown = parse ? { serialize, parse } : { serialize };
  const written = extension.extend({
    addStorage() {
      return { markdown };
    },
  });
  written.parent = extension.parent;
  return written as T;
}

/** markdown-it ends a code block's text with a line feed that is not part of the code. */
function dropFinalCodeLineFeed(element: HTMLElement): void {
  element.querySelectorAll("pre > code").forEach((code) => {
    const last = code.lastChild;
    if (last?.nodeType === 3 && (last as Text).data.endsWith("\n")) (last as Text).data = (last as Text).data.slice(0, -1);
  });
}

const starterKitReaders: Record<string, unknown> = {
  listItem: { updateDOM: leadingParagraphs },
};

const NoteStarterKit = StarterKit.extend({
  addExtensions() {
    const members = (this.parent?.() ?? []) as AnyExtension[];
    return members.map((member) =>
      member.name in starterKitWriters
        ? withWriter(member, starterKitWriters[member.name], starterKitReaders[member.name])
        : member,
    );
  },
});

const NoteTaskList = TaskList.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      tight: {
        default: true,
        parseHTML: (element: HTMLElement) =>
          element.getAttribute("data-tight") === "true" || !element.querySelector("p"),
        renderHTML: (attributes: Record<string, unknown>) => ({
          class: attributes.tight ? "tight" : null,
          "data-tight": attributes.tight ? "true" : null,
        }),
      },
    };
  },
  addStorage() {
    return {
      markdown: {
        serialize: writeTaskList,
        parse: {
          // The task-list reader is installed once with the other reading rules.
          updateDOM(element: HTMLElement) {
            element.querySelectorAll(".contains-task-list").forEach((list) => {
              list.setAttribute("data-type", "taskList");
            });
          },
        },
      },
    };
  },
});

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

const NoteTaskItem = TaskItem.extend({
  parseHTML() {
    return [
      {
        tag: 'li[data-type="taskItem"]',
        priority: 51,
        // The item's own content wrapper is a direct child div; a formula block (also a
        // div) further down must not be taken for it, or the item's text would be lost.
        contentElement: (element: HTMLElement): HTMLElement =>
          ([...element.children].find(
            (child) => child.tagName === "DIV" && !child.hasAttribute("data-type"),
          ) as HTMLElement | undefined) ?? element,
      },
    ];
  },
});

const NoteMarkdown = Markdown.extend({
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

/** The editor's extensions, a fresh list on every call, in their fixed order. */
export function createEditorExtensions(): Extensions {
  return [
    NoteStarterKit.configure({
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      codeBlock: false,
      link: false,
      underline: false,
    }),
    withWriter(
      CodeBlockLowlight.configure({
        lowlight: codeHighlighter,
        defaultLanguage: "plaintext",
        enableTabIndentation: true,
        tabSize: 4,
      }),
      writeCodeBlock,
      { updateDOM: dropFinalCodeLineFeed },
    ),
    withWriter(InlineMath.configure({ katexOptions: mathRenderOptions }), writeInlineMath),
    withWriter(BlockMath.configure({ katexOptions: mathRenderOptions }), writeBlockMath),
    // The format has no underline marker: the text is written without one.
    withWriter(Underline, { open: "", close: "" }),
    NoteTaskList,
    withWriter(NoteTaskItem.configure({ nested: true }), writeTaskItem),
    withWriter(Table.configure({ resizable: false }), writeTable),
    TableRow,
    TableHeader,
    TableCell,
    withWriter(
      Link.configure({ openOnClick: false, autolink: true, defaultProtocol: "https" }),
      linkMark,
    ),
    // data: images are kept so that a note's embedded pictures survive a save.
    withWriter(Image.configure({ inline: false, allowBase64: true }), writeImage),
    Placeholder.configure({ placeholder: editorPlaceholder }),
    NoteMarkdown.configure({
      html: false,
      transformPastedText: true,
      transformCopiedText: true,
      tightLists: true,
    }),
    // Diagram blocks, the slash menu and the block Backspace rules follow here, in that order.
  ];
}

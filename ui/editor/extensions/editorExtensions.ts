import { mergeAttributes, type AnyExtension, type Extensions } from "@tiptap/core";
import { CodeBlockLowlight } from "@tiptap/extension-code-block-lowlight";
import { Image } from "@tiptap/extension-image";
import { Link } from "@tiptap/extension-link";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import { BlockMath, InlineMath } from "@tiptap/extension-mathematics";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import { Underline } from "@tiptap/extension-underline";
import type { Plugin } from "@tiptap/pm/state";
import { StarterKit } from "@tiptap/starter-kit";
import { BlockWindow, windowed } from "./longNote/blockWindow";
import { CaretAfterTyping } from "./caretAfterTyping";
import { CaretInView } from "./caretInView";
import { PlaceholderAtCaret } from "./placeholderAtCaret";
import { TypedKeys } from "./typedKeys";
import { codeHighlighter } from "./codeHighlighter";
import {
  codeMark,
  leadingParagraphs,
  linkMark,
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
} from "./markdown/markdownSerializers";
import { lazyMathNodeView } from "./math/lazyMath";
import { mathRenderOptions } from "./math/mathRender";
import { BlockBackspace } from "./blockCommands";
import { codeHighlightPlugin } from "./codeHighlightPlugin";
import { diagramNodeView } from "./diagrams/mermaidPlugin";
import { inlineMathTypingRule } from "./markdown/mathMarkdown";
import { NoteMarkdown } from "./markdown/noteMarkdown";
import { codeAmongMarks, linkElementAttributes, linkHref, linkParseRules } from "./markdown/noteSchema";
import { SlashCommand } from "./slash/slashCommand";
import type { SlashCommandItem } from "./slash/slashCommands";
import { mendingOnlyTouchedTables } from "./tableFixing";
import { autolinkOnlyWhereItCan } from "./linkTyping";

export { getMarkdown, markdownStorage, type MarkdownStorageShape } from "./markdown/noteMarkdown";

export const editorPlaceholder = "输入 / 插入格式，或直接开始写作…";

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

// The starter kit's blocks that can stand at the top of a note (see blockWindow.ts).
const TOP_LEVEL_BLOCKS = new Set(["paragraph", "heading", "blockquote", "bulletList", "orderedList", "horizontalRule"]);

const NoteStarterKit = StarterKit.extend({
  addExtensions() {
    const members = (this.parent?.() ?? []) as AnyExtension[];
    return members.map((member) => {
      const written =
        member.name in starterKitWriters
          ? withWriter(member, starterKitWriters[member.name], starterKitReaders[member.name])
          : member;
      if (member.name === "code") return codeAmongMarks(written);
      return TOP_LEVEL_BLOCKS.has(member.name) ? windowed(written) : written;
    });
  },
});

const NoteTable = Table.extend({
  addProseMirrorPlugins() {
    return ((this.parent?.() ?? []) as Plugin[]).map(mendingOnlyTouchedTables);
  },
});

// Every link of a note is kept as written, whatever its scheme; in the page only a safe
// address is an href (see `linkElementAttributes`).
const NoteLink = Link.extend({
  addAttributes() {
    const attributes = (this.parent?.() ?? {}) as Record<string, object>;
    return { ...attributes, href: { ...attributes.href, parseHTML: linkHref } };
  },
  parseHTML() {
    return linkParseRules;
  },
  renderHTML({ HTMLAttributes }) {
    return ["a", linkElementAttributes(mergeAttributes(this.options.HTMLAttributes, HTMLAttributes)), 0];
  },
  addProseMirrorPlugins() {
    return ((this.parent?.() ?? []) as Plugin[]).map(autolinkOnlyWhereItCan);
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

/** Code blocks coloured incrementally, diagram blocks among them. */
const NoteCodeBlock = CodeBlockLowlight.extend({
  addNodeView() {
    return diagramNodeView(this.editor);
  },
  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      codeHighlightPlugin({
        name: this.name,
        lowlight: this.options.lowlight,
        defaultLanguage: this.options.defaultLanguage,
      }),
    ];
  },
});
// Its parent is the plain code block: the stock highlighter's plugin is not made at all.
NoteCodeBlock.parent = CodeBlockLowlight.parent;

const NoteInlineMath = InlineMath.extend({
  addInputRules() {
    return [inlineMathTypingRule(this.type)];
  },
  addNodeView() {
    return lazyMathNodeView("inline", this.editor, this.options.katexOptions);
  },
});

const NoteBlockMath = BlockMath.extend({
  addNodeView() {
    return lazyMathNodeView("block", this.editor, this.options.katexOptions);
  },
});

/**
 * The editor's extensions, a fresh list on every call, in their fixed order; `slashItems` is
 * the "/" menu as the page offers it (the editor's own items by default).
 */
export function createEditorExtensions(options: { slashItems?: () => SlashCommandItem[] } = {}): Extensions {
  return [
    NoteStarterKit.configure({
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      codeBlock: false,
      link: false,
      underline: false,
    }),
    windowed(withWriter(
      NoteCodeBlock.configure({
        lowlight: codeHighlighter,
        defaultLanguage: "plaintext",
        enableTabIndentation: true,
        tabSize: 4,
      }),
      writeCodeBlock,
      { updateDOM: dropFinalCodeLineFeed },
    )),
    withWriter(NoteInlineMath.configure({ katexOptions: mathRenderOptions }), writeInlineMath),
    windowed(withWriter(NoteBlockMath.configure({ katexOptions: mathRenderOptions }), writeBlockMath)),
    // The format has no underline marker: the text is written without one.
    withWriter(Underline, { open: "", close: "" }),
    windowed(NoteTaskList.configure()),
    withWriter(NoteTaskItem.configure({ nested: true }), writeTaskItem),
    windowed(withWriter(NoteTable.configure({ resizable: false }), writeTable)),
    TableRow.configure(),
    TableHeader.configure(),
    TableCell.configure(),
    withWriter(
      NoteLink.configure({ openOnClick: false, autolink: true, defaultProtocol: "https" }),
      linkMark,
    ),
    // data: images are kept so that a note's embedded pictures survive a save.
    windowed(withWriter(Image.configure({ inline: false, allowBase64: true }), writeImage)),
    PlaceholderAtCaret.configure({ placeholder: editorPlaceholder }),
    NoteMarkdown.configure({
      html: false,
      transformPastedText: true,
      transformCopiedText: true,
      tightLists: true,
    }),
    SlashCommand.configure(options.slashItems ? { items: options.slashItems } : {}),
    BlockBackspace.configure(),
    CaretAfterTyping.configure(),
    CaretInView.configure(),
    TypedKeys.configure(),
    BlockWindow.configure(),
  ];
}

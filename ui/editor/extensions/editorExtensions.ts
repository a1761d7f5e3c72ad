import type { Extensions } from "@tiptap/core";
import { Image } from "@tiptap/extension-image";
import { TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import { Underline } from "@tiptap/extension-underline";
import { BlockBackspace } from "../blockCommands";
import { CaretAfterTyping } from "../caretAfterTyping";
import { CaretInView } from "../caretInView";
import { codeHighlighter } from "../codeHighlighter";
import { BlockWindow, windowed } from "../longNote/blockWindow";
import {
  linkMark,
  writeBlockMath,
  writeCodeBlock,
  writeImage,
  writeInlineMath,
  writeTable,
  writeTaskItem,
} from "../markdown/markdownSerializers";
import { NoteMarkdown } from "../markdown/noteMarkdown";
import { mathRenderOptions } from "../math/mathRender";
import { PlaceholderAtCaret } from "../placeholderAtCaret";
import { SlashCommand } from "../slash/slashCommand";
import type { SlashCommandItem } from "../slash/slashCommands";
import { TypedKeys } from "../typedKeys";
import { NoteBlockMath } from "./noteBlockMath";
import { dropFinalCodeLineFeed, NoteCodeBlock } from "./noteCodeBlock";
import { NoteInlineMath } from "./noteInlineMath";
import { NoteLink } from "./noteLink";
import { NoteStarterKit } from "./noteStarterKit";
import { NoteTable } from "./noteTable";
import { NoteTaskItem } from "./noteTaskItem";
import { NoteTaskList } from "./noteTaskList";
import { withWriter } from "./withWriter";

export const editorPlaceholder = "输入 / 插入格式，或直接开始写作…";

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
    windowed(
      withWriter(
        NoteCodeBlock.configure({
          lowlight: codeHighlighter,
          defaultLanguage: "plaintext",
          enableTabIndentation: true,
          tabSize: 4,
        }),
        writeCodeBlock,
        { updateDOM: dropFinalCodeLineFeed },
      ),
    ),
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
    withWriter(NoteLink.configure({ openOnClick: false, autolink: true, defaultProtocol: "https" }), linkMark),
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

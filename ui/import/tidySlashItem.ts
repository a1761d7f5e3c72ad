// The "/" menu's item that tidies the whole note's text into Markdown, as an import does.
import type { Editor, Range } from "@tiptap/core";
import { slashItem, type SlashCommandItem } from "../editor/slash/slashCommands";
import { showNoticeAtCursor } from "../editor/slash/slashNotice";
import { tidyTextToMarkdown } from "./tidy";

export const tidyFailureText = "未能识别可整理的文本结构。建议使用侧栏「导入整理」直接选择 txt/docx 文件。";

/**
 * Where the tidy item's failure is shown (a host may take it over; by default a notice by the
 * cursor). The note's text is no place for it: it would be saved with the note.
 */
export const slashNotices: { show: ((editor: Editor, message: string) => void) | null } = { show: null };

const noLeafText = () => "";

function tidyNote(editor: Editor, range: Range): void {
  editor.chain().focus().deleteRange(range).run();
  const doc = editor.state.doc;
  const text = doc.textBetween(0, doc.content.size, "\n", noLeafText);
  const result = tidyTextToMarkdown(text);
  if (result === null) {
    (slashNotices.show ?? showNoticeAtCursor)(editor, tidyFailureText);
    return;
  }
  editor.chain().focus().setContent(result).run();
}

export function tidySlashItem(): SlashCommandItem {
  return slashItem(
    "整理文本",
    "高级",
    "识别条目结构，转为层级清晰的 Markdown",
    ["format", "tidy", "整理", "格式化", "txt", "结构"],
    tidyNote,
  );
}

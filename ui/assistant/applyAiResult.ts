import type { Editor } from "@tiptap/core";

/** How assistant text enters the note. */
export type ApplyMode = "replace-selection" | "replace-document" | "append" | "insert-cursor";

const summaryHeading = "## 摘要\n\n";
const summaryAfterText = "\n\n---\n\n" + summaryHeading;

/**
 * Puts assistant text (Markdown) into the editor as one ordinary, undoable edit. Blank text
 * changes nothing.
 */
export function applyAiResult(editor: Editor, text: string, mode: ApplyMode): void {
  const markdown = text.trim();
  if (!markdown) return;
  const { selection, doc } = editor.state;

  switch (mode) {
    case "replace-selection":
      if (selection.empty) {
        editor.commands.setContent(markdown);
      } else {
        editor.chain().focus().insertContentAt({ from: selection.from, to: selection.to }, markdown).run();
      }
      return;
    case "replace-document":
      editor.commands.setContent(markdown);
      return;
    case "append": {
      const prefix = doc.textContent.trim() ? summaryAfterText : summaryHeading;
      editor
        .chain()
        .insertContentAt(doc.content.size, prefix + markdown)
        .focus()
        .run();
      return;
    }
    case "insert-cursor":
      editor.chain().focus().insertContent(markdown).run();
      return;
  }
}

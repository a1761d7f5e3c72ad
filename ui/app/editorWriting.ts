// The text the editor writes for a Markdown text, read and written by the open editor: a
// file in that form holds what the program itself would write there.
import { editorBridge } from "../editor/editorBridge";
import { markdownStorage } from "../editor/markdown/noteMarkdown";

export function writtenByEditor(markdown: string): string | null {
  const editor = editorBridge.editor;
  if (!editor || editor.isDestroyed) return null;
  const storage = markdownStorage(editor);
  return storage.serializer.serialize(storage.readNote(markdown));
}

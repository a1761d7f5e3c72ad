export const NO_NOTE_TEXT = "尚未打开笔记";

export interface ToolbarStatusInput {
  displayPath: string;
  isSaving: boolean;
  isDirty: boolean;
  savedContent: string;
}

// Each suffix is judged on its own: a silent save of a clean note shows both the saving
// and the saved suffix, and a clean note whose saved text is empty shows none.
export function toolbarStatusText({ displayPath, isSaving, isDirty, savedContent }: ToolbarStatusInput): string {
  let text = displayPath || NO_NOTE_TEXT;
  if (isSaving) text += " · 正在保存…";
  if (isDirty && !isSaving) text += " · 有未保存的更改";
  if (!isDirty && savedContent !== "") text += " · 已全部保存";
  return text;
}

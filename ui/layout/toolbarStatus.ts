export const NO_NOTE_TEXT = "尚未打开笔记";

const SAVED = " · 已全部保存";
const UNSAVED = " · 有未保存的更改";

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
  if (isDirty && !isSaving) text += UNSAVED;
  if (!isDirty && savedContent !== "") text += SAVED;
  return text;
}

// An edit of a long note is written out once typing pauses: until then the page's copy of the
// text is the old one, yet the note has changed since the first key. The editor says so here,
// without writing the note out for it.
let editWaiting = false;
const listeners = new Set<() => void>();

export function setEditWaiting(waiting: boolean): void {
  if (waiting === editWaiting) return;
  editWaiting = waiting;
  for (const listener of listeners) listener();
}

export const isEditWaiting = () => editWaiting;

export function subscribeEditWaiting(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The status while an edit waits to be written out: the note is not saved. */
export function statusWithWaitingEdit(status: string, waiting: boolean): string {
  if (!waiting || !status.endsWith(SAVED)) return status;
  return status.slice(0, -SAVED.length) + UNSAVED;
}

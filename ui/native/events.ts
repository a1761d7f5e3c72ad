// The back end's events, by the names it sends them under.
export const OPEN_FILE_EVENT = "open-file";
export const WINDOW_HIDE_EVENT = "app://window-hide";
export const PREPARE_EXIT_EVENT = "app://prepare-exit";

// Files dragged from the desktop over the window, as the shell reports them.
export const DRAG_ENTER_EVENT = "window://drag-enter";
export const DRAG_OVER_EVENT = "window://drag-over";
export const DRAG_DROP_EVENT = "window://drag-drop";
export const DRAG_LEAVE_EVENT = "window://drag-leave";

// The open note, one of its folders or its source changed on disk ({ path } of the note, and
// { movedTo } where a move told where it went).
export const NOTE_FILE_CHANGED_EVENT = "note://file-changed";
// Notes or categories of the vault created, removed or renamed by another program
// ({ vaultPath }).
export const VAULT_TREE_CHANGED_EVENT = "vault://tree-changed";

export const BACKEND_EVENTS = [
  OPEN_FILE_EVENT,
  WINDOW_HIDE_EVENT,
  PREPARE_EXIT_EVENT,
  DRAG_ENTER_EVENT,
  DRAG_OVER_EVENT,
  DRAG_DROP_EVENT,
  DRAG_LEAVE_EVENT,
  NOTE_FILE_CHANGED_EVENT,
  VAULT_TREE_CHANGED_EVENT,
] as const;

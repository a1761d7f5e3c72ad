// The controller's state. Every piece lives in a cell: the React state that renders it and a
// reference that always holds its latest value, set in the same step, so that a sequence
// started earlier reads current values after each of its awaits.
import { useState } from "react";
import type { StatusBannerState } from "../layout/StatusBanner";
import type { AppConfig, VaultOrderMap } from "../native/types";
import type { VaultTreeNode } from "../sidebar/types";
import { sameNoteText } from "../editor/markdown/markdownText";

// The editor ends every note it writes with one line break; a file read without it holds the
// same note.
export { sameNoteText };

export interface Cell<T> {
  readonly ref: { current: T };
  set(value: T): void;
}

export interface NewNoteTarget {
  folderPath: string;
  defaultName: string;
}
export interface RenameTarget {
  path: string;
  name: string;
  folderPath: string;
}
export interface DeleteTarget {
  paths: string[];
  names: string[];
}

export const DEFAULT_NOTE_NAME = "未命名";

// The open note's file against what the page last read or wrote: "ok" while they agree;
// otherwise another program changed it, deleted or moved it, or took the vault folder away.
export type DiskState = "ok" | "changed" | "missing" | "vaultMissing";

export interface ControllerValues {
  config: AppConfig | null;
  vaultPath: string;
  fileTree: VaultTreeNode[];
  // The vault's listing has answered at least once: until then an empty tree says nothing.
  treeListed: boolean;
  activePath: string;
  content: string;
  savedContent: string;
  documentKey: string;
  editorReady: boolean;
  isLoading: boolean;
  isSaving: boolean;
  error: string | null;
  quickOpenOpen: boolean;
  newNoteOpen: boolean;
  newNoteTarget: NewNoteTarget;
  newFolderOpen: boolean;
  newFolderTarget: { parentPath: string };
  renameTarget: RenameTarget | null;
  deleteTarget: DeleteTarget | null;
  vaultOrder: VaultOrderMap;
  banner: StatusBannerState | null;
  // The version of the open note's files that the page last read or wrote (null: unknown).
  noteVersion: string | null;
  diskState: DiskState;
  // The dialog about a change on disk, while it is shown.
  diskPrompt: Exclude<DiskState, "ok"> | null;
}

export const initialValues = (): ControllerValues => ({
  config: null,
  vaultPath: "",
  fileTree: [],
  treeListed: false,
  activePath: "",
  content: "",
  savedContent: "",
  documentKey: "",
  editorReady: false,
  isLoading: true,
  isSaving: false,
  error: null,
  quickOpenOpen: false,
  newNoteOpen: false,
  newNoteTarget: { folderPath: "", defaultName: DEFAULT_NOTE_NAME },
  newFolderOpen: false,
  newFolderTarget: { parentPath: "" },
  renameTarget: null,
  deleteTarget: null,
  vaultOrder: {},
  banner: null,
  noteVersion: null,
  diskState: "ok",
  diskPrompt: null,
});

export type ControllerCells = { [K in keyof ControllerValues]: Cell<ControllerValues[K]> };

// The note's text changes at every keystroke, and all that is drawn of it is whether it differs
// from the saved text: a change of the text alone renders only when that flips, so typing does
// not render the whole shell again. The render reads the text and whether it is changed from
// the cells (`isChanged`, `cells.content.ref`), never from the state object.
function textChangeDrawsNothing(before: string, after: string, saved: string): boolean {
  return sameNoteText(before, saved) === sameNoteText(after, saved);
}

/** Whether the open note's text differs from its saved text. */
export function isChanged(cells: ControllerCells): boolean {
  return !sameNoteText(cells.content.ref.current, cells.savedContent.ref.current);
}

// One state object for the render, one cell per field for the operations. React batches the
// updates of one step into one render.
export function useControllerState(): [ControllerValues, ControllerCells] {
  const [values, setValues] = useState(initialValues);
  const [cells] = useState(() => createCells(initialValues(), (update) => setValues(update)));
  return [values, cells];
}

export function createCells(
  start: ControllerValues,
  commit: (update: (previous: ControllerValues) => ControllerValues) => void,
): ControllerCells {
  const cells = {} as Record<string, Cell<unknown>>;
  for (const key of Object.keys(start) as (keyof ControllerValues)[]) {
    const ref = { current: start[key] as unknown };
    cells[key] = {
      ref,
      set(value: unknown) {
        const before = ref.current;
        ref.current = value;
        if (
          key === "content" &&
          textChangeDrawsNothing(before as string, value as string, cells.savedContent.ref.current as string)
        )
          return;
        commit((previous) => (previous[key] === value ? previous : { ...previous, [key]: value }));
      },
    };
  }
  return cells as unknown as ControllerCells;
}

// The dialogs that name a new note or folder open in the open note's folder unless told.
import { parentFolderOf } from "../../sidebar/tree";
import { vaultRelativeOf } from "../paths";
import { DEFAULT_NOTE_NAME, type ControllerCells } from "../state";

export function createNewNoteDialogs(c: ControllerCells) {
  function openNoteFolder(): string {
    return parentFolderOf(vaultRelativeOf(c.activePath.ref.current, c.vaultPath.ref.current));
  }

  function openNewNoteDialog(folder?: string) {
    c.newNoteTarget.set({ folderPath: folder ?? openNoteFolder(), defaultName: DEFAULT_NOTE_NAME });
    c.newNoteOpen.set(true);
  }

  function openNewFolderDialog(folder?: string) {
    c.newFolderTarget.set({ parentPath: folder ?? openNoteFolder() });
    c.newFolderOpen.set(true);
  }

  return { openNewNoteDialog, openNewFolderDialog };
}

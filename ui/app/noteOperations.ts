// The controller's workflows over the shared cells, composed: each lives in its own file
// (notes/, startup/, lifecycle.ts) and takes only the cells and the functions it needs.
import { createBusy } from "./notes/busy";
import { createConfigRecord } from "./notes/configRecord";
import { createDiskPrompts } from "./notes/diskPrompts";
import { createKeptCopies } from "./notes/keptCopies";
import { createKeptText } from "./notes/keptText";
import { createMovedNote } from "./notes/movedNote";
import { createNewNoteDialogs } from "./notes/newNoteDialogs";
import { createOpenedFiles } from "./notes/openedFiles";
import { createOpenNote } from "./notes/openNote";
import { createTutorial } from "./notes/tutorial";
import { createVaultSwitch } from "./notes/vaultSwitch";
import { createVaultTree } from "./notes/vaultTree";
import { createWindowLifecycle } from "./lifecycle";
import { createStartup } from "./startup/runStartup";
import type { ControllerCells } from "./state";

export interface NoteOperationsOptions {
  // The tutorial note's text, written by openSampleNote.
  tutorialMarkdown?: () => string | Promise<string>;
  // The text the editor writes for a Markdown text (null when it cannot tell).
  writtenByEditor?: (markdown: string) => string | null;
  // Brings the window forward (a quit whose save failed shows the error there).
  showWindow?: () => Promise<unknown>;
  // The text of a change the editor still holds back (it reports once a change is painted, a
  // long note once typing pauses), taken from it; null when it holds none. Every save asks.
  takeEditorText?: () => string | null;
}

export type NoteOperations = ReturnType<typeof createNoteOperations>;

export function createNoteOperations(c: ControllerCells, options: NoteOperationsOptions = {}) {
  const busy = createBusy(c);
  const updateConfig = createConfigRecord(c);
  // The open note and the outside-change prompts call each other: each reaches the other
  // through these functions, bound once both exist.
  const note = createOpenNote(c, {
    busy,
    updateConfig,
    takeEditorText: options.takeEditorText,
    diskChanged: (state) => disk.diskChanged(state),
    checkDisk: () => disk.checkDisk(),
    heldMessage: (held) => disk.heldMessage(held),
    written: () => {
      lifecycle.noteWritten();
      disk.checkIfAsked();
    },
    keptBeside: (copies) => keptCopies.duringSave(copies),
  });
  const tree = createVaultTree(c);
  const { refreshVaultTree } = tree;
  const keptCopies = createKeptCopies(c, { refreshVaultTree });
  const moved = createMovedNote(c, { updateConfig, refreshVaultTree });
  const kept = createKeptText(c, { note });
  const disk = createDiskPrompts(c, {
    busy,
    updateConfig,
    note,
    refreshVaultTree,
    keptCopies,
    keepText: kept.keepText,
    followMovedNote: moved.followMovedNote,
  });
  const lifecycle = createWindowLifecycle(c, {
    note,
    keepUnsavedText: kept.keepUnsavedText,
    showWindow: options.showWindow,
  });
  const openedFiles = createOpenedFiles(c, { busy, note, refreshVaultTree });
  const vaultSwitch = createVaultSwitch(c, { busy, note, tree, keepUnsavedText: kept.keepUnsavedText });
  const tutorial = createTutorial(c, {
    busy,
    tutorialMarkdown: options.tutorialMarkdown,
    writtenByEditor: options.writtenByEditor,
    note,
    refreshVaultTree,
  });
  const startup = createStartup(c, {
    updateConfig,
    note,
    tree,
    checkDisk: disk.checkDisk,
    handleOpenedFile: openedFiles.handleOpenedFile,
  });
  const dialogs = createNewNoteDialogs(c);

  return {
    busy,
    showNote: note.showNote,
    rebuildEditor: note.rebuildEditor,
    closeNote: note.closeNote,
    onEditorChange: note.onEditorChange,
    saveIfDirty: note.saveIfDirty,
    refreshVaultTree,
    pickInitialNote: tree.pickInitialNote,
    openNote: note.openNote,
    saveCurrentNote: note.saveCurrentNote,
    runStartup: startup.runStartup,
    handleSelectNote: note.handleSelectNote,
    pickVaultFolder: vaultSwitch.pickVaultFolder,
    handleChangeVault: vaultSwitch.handleChangeVault,
    importOpenedFile: openedFiles.importOpenedFile,
    handleOpenedFile: openedFiles.handleOpenedFile,
    openSampleNote: tutorial.openSampleNote,
    openNewNoteDialog: dialogs.openNewNoteDialog,
    openNewFolderDialog: dialogs.openNewFolderDialog,
    handleWindowHide: lifecycle.handleWindowHide,
    prepareExit: lifecycle.prepareExit,
    updateConfig,
    checkDisk: disk.checkDisk,
    noteMoveSeen: moved.noteMoveSeen,
    keepMyVersion: disk.keepMyVersion,
    takeFileVersion: disk.takeFileVersion,
    writeBackMissing: disk.writeBackMissing,
    saveMissingAsCopy: disk.saveMissingAsCopy,
    dismissDiskPrompt: disk.dismissDiskPrompt,
  };
}

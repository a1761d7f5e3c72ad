// The dialogs that the controller shows, each rendering nothing while closed; the assistant's
// controller comes last.
import { AiAssistController } from "../assistant/AiAssistController";
import { ConfirmDeleteDialog } from "../dialogs/ConfirmDeleteDialog";
import { DiskChangeDialog } from "../dialogs/DiskChangeDialog";
import { NewFolderDialog, NewNoteDialog, RenameNoteDialog } from "../dialogs/NameDialogs";
import { QuickOpen } from "../dialogs/QuickOpen";
import { SettingsDialog } from "../dialogs/SettingsDialog";
import type { EditorPreferences } from "../dialogs/preferences";
import type { SettingsSection } from "../dialogs/settingsSection";
import { collectTreeFiles } from "../sidebar/tree";
import type { NoteOperations } from "./noteOperations";
import { lastSegmentOf } from "./paths";
import type { ControllerCells, ControllerValues } from "./state";
import type { TreeOperations } from "./treeOperations";

export interface AppDialogsProps {
  state: ControllerValues;
  cells: ControllerCells;
  notes: NoteOperations;
  tree: TreeOperations;
  vaultLabel: string;
  settingsOpen: boolean;
  onCloseSettings: () => void;
  preferences: EditorPreferences;
  onSavePreferences: (next: EditorPreferences) => void;
  assistantSection: SettingsSection;
}

export function AppDialogs({ state, cells, notes, tree, ...props }: AppDialogsProps) {
  const { renameTarget, deleteTarget } = state;
  return (
    <>
      <DiskChangeDialog
        kind={state.diskPrompt}
        noteName={lastSegmentOf(state.activePath)}
        vaultName={props.vaultLabel}
        busy={state.isLoading}
        onKeepMine={() => void notes.keepMyVersion()}
        onTakeFile={() => void notes.takeFileVersion()}
        onWriteBack={() => void notes.writeBackMissing()}
        onSaveCopy={() => void notes.saveMissingAsCopy()}
        onClose={notes.dismissDiskPrompt}
      />
      <QuickOpen
        files={state.quickOpenOpen ? collectTreeFiles(state.fileTree) : []}
        open={state.quickOpenOpen}
        onClose={() => cells.quickOpenOpen.set(false)}
        onSelect={(path) => void notes.handleSelectNote(path)}
      />
      <NewNoteDialog
        open={state.newNoteOpen}
        folderPath={state.newNoteTarget.folderPath}
        defaultName={state.newNoteTarget.defaultName}
        onClose={() => cells.newNoteOpen.set(false)}
        onSubmit={(name) => void tree.handleCreateNote(name)}
      />
      <NewFolderDialog
        open={state.newFolderOpen}
        parentPath={state.newFolderTarget.parentPath}
        onClose={() => cells.newFolderOpen.set(false)}
        onSubmit={(name) => void tree.handleCreateFolder(name)}
      />
      <RenameNoteDialog
        open={renameTarget !== null}
        folderPath={renameTarget?.folderPath ?? ""}
        defaultName={renameTarget?.name ?? ""}
        onClose={() => cells.renameTarget.set(null)}
        onSubmit={(name) => {
          const target = cells.renameTarget.ref.current;
          if (target) void tree.handleRenameNote(target.path, name);
        }}
      />
      <ConfirmDeleteDialog
        open={deleteTarget !== null}
        fileNames={deleteTarget?.names ?? []}
        onClose={() => cells.deleteTarget.set(null)}
        onConfirm={() => {
          const target = cells.deleteTarget.ref.current;
          if (target) void tree.handleDeleteNotes(target.paths);
        }}
      />
      <SettingsDialog
        open={props.settingsOpen}
        vaultPath={state.vaultPath}
        vaultLabel={props.vaultLabel}
        preferences={props.preferences}
        onClose={props.onCloseSettings}
        onSave={props.onSavePreferences}
        onChangeVault={() => void notes.handleChangeVault()}
        assistantSection={props.assistantSection}
      />
      <AiAssistController />
    </>
  );
}

// The page's root and only controller: it owns the state and hands the sidebar, the editor
// and the dialogs their values and requests; the sequences live in noteOperations.ts and
// treeOperations.ts.
import { useEffect, useRef, useState } from "react";
import { AiAssistController } from "../assistant/AiAssistController";
import { useAiSettingsSection } from "../assistant/useAiSettingsSection";
import { SettingsDialog } from "../dialogs/SettingsDialog";
import { loadPreferences, savePreferences, type EditorPreferences } from "../dialogs/preferences";
import { ShellLayout } from "../layout/ShellLayout";
import { useSidebarWidth } from "../layout/sidebarWidth";
import { toolbarStatusText } from "../layout/toolbarStatus";
import { InterimEditor } from "./interim/InterimEditor";
import { InterimSidebar } from "./interim/InterimSidebar";
import { useInterimAutoSave } from "./interim/useInterimAutoSave";
import { useAiAvailable } from "./aiAvailability";
import { useAppLifecycleEvents } from "./lifecycle";
import { createNoteOperations, type NoteOperationsOptions } from "./noteOperations";
import { useOpenFileEvents } from "./openFileEvents";
import { displayPathOf, noteTitleOf, vaultNameOf } from "./paths";
import { useGlobalShortcuts } from "./shortcuts";
import { useControllerState } from "./state";
import { createTreeOperations } from "./treeOperations";

export type AppShellProps = NoteOperationsOptions;

export function AppShell(props: AppShellProps) {
  const [state, cells] = useControllerState();
  const [operations] = useState(() => {
    const notes = createNoteOperations(cells, props);
    return { notes, tree: createTreeOperations(cells, notes) };
  });
  const { notes } = operations;
  const [preferences, setPreferences] = useState<EditorPreferences>(loadPreferences);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const { sidebarWidth, startResize } = useSidebarWidth();

  // Once, also under strict mode's second mounting.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void notes.runStartup();
  }, [notes]);

  useOpenFileEvents(state.config !== null && state.vaultPath !== "", notes.handleOpenedFile);

  const isDirty = state.content !== state.savedContent;
  useInterimAutoSave(isDirty, () => notes.saveCurrentNote(true), preferences.autoSaveIntervalMs);

  useAppLifecycleEvents({ onHide: notes.handleWindowHide, onPrepareExit: notes.prepareExit });

  // Handed to the sidebar's summary entry once the sidebar is wired.
  useAiAvailable(settingsOpen);
  const assistantSection = useAiSettingsSection(settingsOpen);

  useGlobalShortcuts({
    onSave: () => notes.saveCurrentNote(),
    onNewNote: () => notes.openNewNoteDialog(),
    onQuickOpen: () => cells.quickOpenOpen.set(true),
  });

  const displayPath = displayPathOf(state.activePath, state.vaultPath);
  const vaultName = vaultNameOf(state.vaultPath);

  return (
    <ShellLayout
      sidebarWidth={sidebarWidth}
      startResize={startResize}
      sidebar={
        <InterimSidebar
          vaultName={vaultName}
          fileTree={state.fileTree}
          activePath={state.activePath}
          isDirty={isDirty}
          isLoading={state.isLoading}
          isSaving={state.isSaving}
          error={state.error}
          onSelectFile={(path) => void notes.handleSelectNote(path)}
          onCreateNote={() => notes.openNewNoteDialog()}
          onChangeVault={() => void notes.handleChangeVault()}
          onSave={() => void notes.saveCurrentNote()}
        />
      }
      toolbarStatus={toolbarStatusText({
        displayPath,
        isSaving: state.isSaving,
        isDirty,
        savedContent: state.savedContent,
      })}
      onOpenSettings={() => setSettingsOpen(true)}
      banner={state.banner}
      onDismissBanner={() => cells.banner.set(null)}
      editor={
        state.editorReady ? (
          <InterimEditor
            documentKey={state.documentKey}
            content={state.content}
            noteTitle={noteTitleOf(displayPath)}
            onChange={notes.onEditorChange}
            // Text typed while no note is open could never be saved.
            editable={state.activePath !== ""}
          />
        ) : null
      }
      dialogs={
        <>
          <SettingsDialog
            open={settingsOpen}
            vaultPath={state.vaultPath}
            vaultLabel={vaultName}
            preferences={preferences}
            onClose={() => setSettingsOpen(false)}
            onSave={(next) => {
              savePreferences(next);
              setPreferences(next);
            }}
            onChangeVault={() => void notes.handleChangeVault()}
            assistantSection={assistantSection}
          />
          <AiAssistController />
        </>
      }
    />
  );
}

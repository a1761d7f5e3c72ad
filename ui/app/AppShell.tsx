// The page's root and only controller: it owns the state and hands the sidebar, the editor
// and the dialogs their values and requests. The sequences live in notes/, startup/,
// lifecycle.ts and treeOperations.ts, composed by noteOperations.ts.
import { useEffect, useRef, useState } from "react";
import { summarizeNoteFromTree } from "../assistant/summarizeNoteFromTree";
import { useAiSettingsSection } from "../assistant/useAiSettingsSection";
import { HelpGuide, ThemeToggle } from "../dialogs/HelpGuide";
import { loadPreferences, savePreferences, type EditorPreferences } from "../dialogs/preferences";
import { NoteEditor, takeEditorText } from "../editor/NoteEditor";
import { useAutoSave } from "./useAutoSave";
import type { ImportHost } from "../import/importFlow";
import { useImportFlow } from "../import/useImportFlow";
import { ShellLayout } from "../layout/ShellLayout";
import { useSidebarWidth } from "../layout/sidebarWidth";
import { toolbarStatusText } from "../layout/toolbarStatus";
import { Sidebar } from "../sidebar/Sidebar";
import { parentFolderOf } from "../sidebar/tree";
import { useAiAvailable } from "./aiAvailability";
import { writtenByEditor } from "./editorWriting";
import { AppDialogs } from "./AppDialogs";
import { useNoteFileEvents, useWatchOpenNote } from "./diskEvents";
import { useAppLifecycleEvents } from "./lifecycle";
import { createNoteOperations, type NoteOperationsOptions } from "./noteOperations";
import { DISK_MESSAGES } from "./notes/diskMessages";
import { useOpenFileEvents } from "./openFileEvents";
import { useRecoveryReminder } from "./recovery";
import { useVaultTreeEvents } from "./vaultTreeEvents";
import { displayPathOf, lastSegmentOf, noteTitleOf, vaultNameOf } from "./paths";
import { useGlobalShortcuts } from "./shortcuts";
import { dismissStartupPreviewSoon } from "./startup/startupPreview";
import type { StartupReads } from "./startup/startupReads";
import { isChanged, useControllerState } from "./state";
import { editorToolbar } from "./editorToolbar";
import { buildSlashCommands } from "./slashMenu";
import { createTreeOperations } from "./treeOperations";

export interface AppShellProps extends NoteOperationsOptions {
  // The start-up's reads, when the page asked for them before its first render.
  startupReads?: StartupReads;
}

export function AppShell({ startupReads, ...props }: AppShellProps) {
  const [state, cells] = useControllerState();
  const [{ notes, tree }] = useState(() => {
    const created = createNoteOperations(cells, {
      tutorialMarkdown: () => import("../dialogs/tutorialNoteText").then((text) => text.tutorialNoteMarkdown),
      takeEditorText: () => takeEditorText(cells.documentKey.ref.current),
      writtenByEditor,
      ...props,
    });
    return { notes: created, tree: createTreeOperations(cells, created) };
  });
  const [preferences, setPreferences] = useState<EditorPreferences>(loadPreferences);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const { sidebarWidth, startResize } = useSidebarWidth();

  // Once, also under strict mode's second mounting.
  const started = useRef(false);
  const [startupOver, setStartupOver] = useState(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // The note drawn before the shell goes with the editor's first frame; should the start-up
    // end without an editor, it goes a moment later all the same.
    void notes.runStartup(startupReads).finally(() => {
      dismissStartupPreviewSoon();
      setStartupOver(true);
    });
  }, [notes, startupReads]);

  useOpenFileEvents(state.config !== null && state.vaultPath !== "", notes.handleOpenedFile);

  const isDirty = isChanged(cells);
  useAutoSave(isDirty, () => notes.saveCurrentNote(true), preferences.autoSaveIntervalMs);

  useAppLifecycleEvents({ onHide: notes.handleWindowHide, onPrepareExit: notes.prepareExit });

  useWatchOpenNote(state.activePath, state.vaultPath, () => cells.noteVersion.ref.current, notes.checkDisk);
  useNoteFileEvents(() => cells.activePath.ref.current, notes.checkDisk, notes.noteMoveSeen);
  useVaultTreeEvents(state.vaultPath, state.isLoading, notes.refreshVaultTree);
  useRecoveryReminder(startupOver, (banner) => cells.banner.set(banner));

  const [aiAvailable, refreshAiAvailable] = useAiAvailable(settingsOpen);
  const assistantSection = useAiSettingsSection(settingsOpen);

  // The import reads the configuration and the vault when each of its operations starts.
  const [importHost] = useState<ImportHost>(() => ({
    get config() {
      return cells.config.ref.current;
    },
    get vaultPath() {
      return cells.vaultPath.ref.current || null;
    },
    saveIfDirty: notes.saveIfDirty,
    refreshVaultTree: notes.refreshVaultTree,
    openNote: notes.openNote,
    setLoading: cells.isLoading.set,
    setError: cells.error.set,
    setBanner: cells.banner.set,
  }));
  const importFlow = useImportFlow({
    host: importHost,
    enabled: state.config !== null && state.vaultPath !== "",
    aiAvailable,
    refreshAiAvailable,
  });

  useGlobalShortcuts({
    onSave: () => notes.saveCurrentNote(),
    onNewNote: () => notes.openNewNoteDialog(),
    onQuickOpen: () => cells.quickOpenOpen.set(true),
  });

  // The tree's summary flow reads the configuration again before it opens its note.
  const summarize = (path: string, relative: string) =>
    summarizeNoteFromTree(
      {
        get config() {
          return cells.config.ref.current;
        },
        vaultPath: cells.vaultPath.ref.current,
        fileTree: cells.fileTree.ref.current,
        refreshVaultTree: notes.refreshVaultTree,
        openNote: notes.openNote,
        setError: cells.error.set,
        setLoading: cells.isLoading.set,
      },
      path,
      relative,
    );

  const displayPath = displayPathOf(state.activePath, state.vaultPath);
  const vaultName = vaultNameOf(state.vaultPath);

  return (
    <ShellLayout
      sidebarWidth={sidebarWidth}
      startResize={startResize}
      sidebar={
        <Sidebar
          vaultName={vaultName}
          fileTree={state.fileTree}
          treeListed={state.treeListed}
          activePath={state.activePath}
          isDirty={isDirty}
          isLoading={state.isLoading}
          isSaving={state.isSaving}
          error={state.error}
          onSelectFile={(path) => void notes.handleSelectNote(path)}
          onCreateNote={() => notes.openNewNoteDialog()}
          onCreateFolder={() => notes.openNewFolderDialog()}
          onCreateInFolder={(folder) => notes.openNewNoteDialog(folder)}
          onCreateSubfolder={(folder) => notes.openNewFolderDialog(folder)}
          onMoveFile={(path, target) => void tree.handleMoveNote(path, target)}
          onMoveFiles={(paths, target) => void tree.handleBulkMove(paths, target)}
          onTreeDrop={(item, target) => void tree.handleTreeDrop(item, target)}
          onDeleteFiles={tree.requestDeleteNotes}
          onRenameFile={(path, relative) =>
            cells.renameTarget.set({
              path,
              name: lastSegmentOf(relative).replace(/\.md$/i, ""),
              folderPath: parentFolderOf(relative),
            })
          }
          onChangeVault={() => void notes.handleChangeVault()}
          onSave={() => void notes.saveCurrentNote()}
          onImportStructured={() => importFlow.openImportDialog(null)}
          onAiSummarize={(path, relative) => void summarize(path, relative)}
          aiAvailable={aiAvailable}
        />
      }
      toolbarStatus={
        // Never "saved" while the file on disk is not what the page shows.
        state.diskState !== "ok" && state.activePath !== ""
          ? `${displayPath} · ${DISK_MESSAGES[state.diskState]}`
          : toolbarStatusText({
              displayPath,
              isSaving: state.isSaving,
              isDirty,
              savedContent: state.savedContent,
            })
      }
      onOpenSettings={() => setSettingsOpen(true)}
      toolbarActions={
        <>
          <HelpGuide onOpenSample={() => void notes.openSampleNote()} />
          <ThemeToggle />
        </>
      }
      fileDropActive={importFlow.fileDropActive}
      fileDropKind={importFlow.fileDropKind}
      banner={state.banner}
      onDismissBanner={() => cells.banner.set(null)}
      editor={
        state.editorReady ? (
          <NoteEditor
            documentKey={state.documentKey}
            content={cells.content.ref.current}
            noteTitle={noteTitleOf(displayPath)}
            onChange={notes.onEditorChange}
            // Text typed while no note is open could never be saved.
            editable={state.activePath !== ""}
            slashItems={buildSlashCommands}
            toolbar={editorToolbar}
          />
        ) : null
      }
      dialogs={
        <>
          {importFlow.dialog}
          <AppDialogs
            state={state}
            cells={cells}
            notes={notes}
            tree={tree}
            vaultLabel={vaultName}
            settingsOpen={settingsOpen}
            onCloseSettings={() => setSettingsOpen(false)}
            preferences={preferences}
            onSavePreferences={(next) => {
              savePreferences(next);
              setPreferences(next);
            }}
            assistantSection={assistantSection}
          />
        </>
      }
    />
  );
}

// The notes workflow of the controller: start-up, opening a vault, opening and saving notes,
// the vault switch, files handed over by the operating system, the tutorial note and the
// reactions to the window's life cycle. Every operation reads the open note, the
// configuration and the vault through the cells' references after each await.
import { openDialog } from "../native/bridge";
import type { AppConfig, VaultFileEntry, VaultOrderMap } from "../native/types";
import {
  createNote,
  ensureInbox,
  importExternalMarkdown,
  listVaultFiles,
  loadVaultOrder,
  readFile,
  rememberOpenedFile,
  resolveVaultPath,
  saveConfig,
  saveVaultOrder,
  takeOpenedFiles,
  withOpenedFile,
  writeFile,
} from "../native/vaultCommands";
import { reconcileOrder } from "../sidebar/order";
import { buildVaultTree, collectTreeFiles, parentFolderOf } from "../sidebar/tree";
import type { VaultTreeNode } from "../sidebar/types";
import { messageOf, vaultRelativeOf } from "./paths";
import { startStartupReads, type StartupReads } from "./startupReads";
import { DEFAULT_NOTE_NAME, isChanged, type Cell, type ControllerCells } from "./state";

export const TUTORIAL_NOTE_FILE_NAME = "教程示例.md";
export const VAULT_PICKER_TITLE = "选择笔记目录";
// How long the same handed-over file is ignored after its import ended.
export const OPENED_FILE_REPEAT_MS = 500;

const EMPTY_CONFIG: AppConfig = { vault_path: null, last_opened_file: null, recent_files: [] };

export interface NoteOperationsOptions {
  // The tutorial note's text, written by openSampleNote.
  tutorialMarkdown?: () => string;
  // Brings the window forward (a quit whose save failed shows the error there).
  showWindow?: () => Promise<unknown>;
  // Makes the editor hand over a change it is still holding back (it reports once a change
  // is painted, a long note once typing pauses); every save asks for it first.
  flushEditor?: () => void;
}

interface LoadedTree {
  files: VaultFileEntry[];
  tree: VaultTreeNode[];
  order: VaultOrderMap;
  reconciled: VaultOrderMap;
}

function treeOf(listing: { files: VaultFileEntry[]; folders: string[] }, order: VaultOrderMap): LoadedTree {
  const tree = buildVaultTree(listing.files, listing.folders, order);
  return { files: listing.files, tree, order, reconciled: reconcileOrder(order, tree) };
}

const sameOrder = (a: VaultOrderMap, b: VaultOrderMap) => JSON.stringify(a) === JSON.stringify(b);

export type NoteOperations = ReturnType<typeof createNoteOperations>;

export function createNoteOperations(c: ControllerCells, options: NoteOperationsOptions = {}) {
  let lastKeyTime = 0;
  let openingFileKey: string | null = null;
  // The key of a freshly built document whose first report from the editor is still due.
  let canonicalPending: string | null = null;
  let quitHeldAfterFailedSave = false;
  // One save at a time for changes made while the window is hidden, and whether another
  // change came in meanwhile.
  let hiddenSave: Promise<void> | null = null;
  let hiddenChangeAgain = false;

  // The handler convention: the flag and the error line around one sequence.
  async function busy(run: () => Promise<void>, flag: Cell<boolean> = c.isLoading): Promise<boolean> {
    flag.set(true);
    c.error.set(null);
    try {
      await run();
      return true;
    } catch (reason) {
      c.error.set(messageOf(reason));
      return false;
    } finally {
      flag.set(false);
    }
  }

  function newDocumentKey(path: string): string {
    // Never the same time twice, so two opens in one millisecond still rebuild the editor.
    lastKeyTime = Math.max(Date.now(), lastKeyTime + 1);
    return `${path}::${lastKeyTime}`;
  }

  // Path, text and saved text change together, with a new document for the editor.
  function showNote(path: string, text: string, saved: string = text) {
    c.activePath.set(path);
    c.content.set(text);
    c.savedContent.set(saved);
    const key = newDocumentKey(path);
    c.documentKey.set(key);
    canonicalPending = key;
    c.editorReady.set(true);
  }

  // Rebuilds the editor from the current text, e.g. after the open note moved. What was typed
  // since the last report is taken first: the old editor's later reports are dropped.
  function rebuildEditor() {
    options.flushEditor?.();
    const key = newDocumentKey(c.activePath.ref.current);
    c.documentKey.set(key);
    canonicalPending = key;
  }

  function closeNote() {
    c.activePath.set("");
    c.content.set("");
    c.savedContent.set("");
    const key = newDocumentKey("");
    c.documentKey.set(key);
    canonicalPending = key;
  }

  // The editor's first report after a build is the note in its canonical form: when the note
  // was clean, that form counts as saved, so merely opening a note never rewrites its file.
  // A report of an editor whose document is no longer the open one (its note was switched
  // away from before it went) is dropped: its text belongs to the other note.
  function onEditorChange(markdown: string, documentKey: string) {
    if (documentKey !== c.documentKey.ref.current) return;
    if (canonicalPending !== null && canonicalPending === c.documentKey.ref.current) {
      canonicalPending = null;
      if (!isChanged(c)) c.savedContent.set(markdown);
    }
    c.content.set(markdown);
    if (document.visibilityState === "hidden") saveChangeWhileHidden();
  }

  // Keys typed just before the window hid can reach the editor after the hide's save; no one
  // sees the window to save them, so each change made while it is hidden is written as it
  // lands, the writes one after another so that the last text written is the last typed.
  function saveChangeWhileHidden() {
    hiddenChangeAgain = true;
    if (hiddenSave) return;
    hiddenSave = (async () => {
      try {
        while (hiddenChangeAgain) {
          hiddenChangeAgain = false;
          await saveIfDirty();
        }
      } catch (reason) {
        c.error.set(messageOf(reason));
      } finally {
        hiddenSave = null;
      }
    })();
  }

  // A write records its text as saved only while the same document is still open.
  async function writeOpenNote(path: string) {
    const text = c.content.ref.current;
    const key = c.documentKey.ref.current;
    await writeFile(path, text, c.vaultPath.ref.current || null);
    if (c.documentKey.ref.current === key) c.savedContent.set(text);
    quitHeldAfterFailedSave = false;
  }

  // Every save takes the editor's latest text: a change it has not reported yet (it reports
  // once the change is painted, a long note once typing pauses) is handed over first.
  async function saveIfDirty() {
    options.flushEditor?.();
    const path = c.activePath.ref.current.trim();
    if (!path || !isChanged(c)) return;
    await writeOpenNote(path);
  }

  async function loadVaultTree(vault: string): Promise<LoadedTree> {
    const listing = await listVaultFiles(vault);
    return treeOf(listing, await loadVaultOrder(vault));
  }

  // A listing of a vault that was switched away from meanwhile is not shown.
  function showVaultTree(vault: string, loaded: LoadedTree) {
    if (vault !== c.vaultPath.ref.current) return;
    c.vaultOrder.set(loaded.reconciled);
    c.fileTree.set(loaded.tree);
    c.treeListed.set(true);
  }

  async function saveReconciledOrder(vault: string, loaded: LoadedTree) {
    if (!sameOrder(loaded.reconciled, loaded.order)) await saveVaultOrder(vault, loaded.reconciled);
  }

  async function refreshVaultTree(vault: string): Promise<VaultFileEntry[]> {
    const loaded = await loadVaultTree(vault);
    showVaultTree(vault, loaded);
    await saveReconciledOrder(vault, loaded);
    return loaded.files;
  }

  function initialNoteIn(files: VaultFileEntry[], cfg: AppConfig): string | null {
    const last = cfg.last_opened_file;
    if (last && files.some((file) => file.path === last)) return last;
    return files.length > 0 ? files[0].path : null;
  }

  async function pickInitialNote(vault: string, files: VaultFileEntry[], cfg: AppConfig): Promise<string> {
    const chosen = initialNoteIn(files, cfg);
    if (chosen !== null) return chosen;
    const inbox = await ensureInbox(vault);
    await refreshVaultTree(vault);
    return inbox;
  }

  async function openNote(path: string, cfg: AppConfig) {
    await busy(async () => {
      await saveIfDirty();
      const text = await readFile(path);
      // Text typed while the file was read goes to the note it was typed in.
      await saveIfDirty();
      showNote(path, text);
      const next = await rememberOpenedFile(c.config.ref.current ?? cfg, path);
      c.config.set(next);
    });
  }

  async function saveCurrentNote(silent = false): Promise<boolean> {
    options.flushEditor?.();
    const path = c.activePath.ref.current.trim();
    if (!path) return true;
    return busy(() => writeOpenNote(path), silent ? c.isSaving : c.isLoading);
  }

  // The start-up applies its reads (startupReads.ts) as they come: the vault, then its tree
  // and the last note together, in one render; the writes that only record what was found
  // (the reconciled order, the opened note) follow.
  async function runStartup(reads: StartupReads = startStartupReads()) {
    c.isLoading.set(true);
    c.error.set(null);
    try {
      const cfg = await reads.config;
      await reads.vault;
      const launchFile = await reads.launchFile;
      const resolved = await reads.resolvedVault;
      c.vaultPath.set(resolved);
      const next = { ...cfg, vault_path: resolved };
      // Written only when the path changed: nothing waits for a write that changes nothing.
      const saved = resolved === cfg.vault_path ? null : saveConfig(next);
      saved?.catch(() => undefined);
      const { listing, order } = await reads.listing;
      await saved;
      c.config.set(next);
      const loaded = treeOf(listing, order);
      const showTree = () => showVaultTree(resolved, loaded);
      const saveOrder = () => saveReconciledOrder(resolved, loaded);
      const chosen = launchFile === null ? initialNoteIn(listing.files, next) : null;
      const early = chosen !== null ? await reads.lastNote : null;
      if (chosen !== null && early !== null && early.path === chosen) {
        showTree();
        // As when the note is opened from the tree: the placeholder stays, with the reason.
        if ("failure" in early) {
          c.error.set(messageOf(early.failure));
          return;
        }
        showNote(chosen, early.text);
        await saveOrder();
        c.config.set(await rememberOpenedFile(c.config.ref.current ?? next, chosen));
        return;
      }
      showTree();
      await saveOrder();
      if (launchFile !== null) {
        await handleOpenedFile(launchFile);
        return;
      }
      const note = await pickInitialNote(resolved, listing.files, next);
      await openNote(note, next);
    } catch (reason) {
      c.error.set(messageOf(reason));
      c.editorReady.set(true);
    } finally {
      c.isLoading.set(false);
    }
  }

  function handleSelectNote(path: string) {
    const cfg = c.config.ref.current;
    if (!cfg || path === c.activePath.ref.current) return Promise.resolve();
    return openNote(path, cfg);
  }

  async function pickVaultFolder(): Promise<string | null> {
    const chosen = await openDialog({ directory: true, multiple: false, title: VAULT_PICKER_TITLE });
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  }

  // Everything of the new vault is read before anything changes: a failing step leaves the
  // previous vault, tree and note as they were.
  async function switchVault(path: string) {
    const resolved = await resolveVaultPath(path);
    let loaded = await loadVaultTree(resolved);
    const base = c.config.ref.current ?? EMPTY_CONFIG;
    let note = initialNoteIn(loaded.files, base);
    if (note === null) {
      note = await ensureInbox(resolved);
      loaded = await loadVaultTree(resolved);
    }
    const text = await readFile(note);
    await saveReconciledOrder(resolved, loaded);
    const next = withOpenedFile({ ...(c.config.ref.current ?? EMPTY_CONFIG), vault_path: resolved }, note);
    await saveConfig(next);
    // Text typed in the old note meanwhile is written into its own vault.
    await saveIfDirty();
    c.vaultPath.set(resolved);
    c.config.set(next);
    c.vaultOrder.set(loaded.reconciled);
    c.fileTree.set(loaded.tree);
    c.treeListed.set(true);
    showNote(note, text);
  }

  // Works also when start-up failed before any configuration was known.
  async function handleChangeVault() {
    let chosen: string | null;
    try {
      chosen = await pickVaultFolder();
    } catch (reason) {
      c.error.set(messageOf(reason));
      return;
    }
    if (chosen === null) return;
    const folder = chosen;
    await busy(async () => {
      await saveIfDirty();
      await switchVault(folder);
    });
  }

  async function importOpenedFile(source: string, cfg: AppConfig, vault: string) {
    await busy(async () => {
      await saveIfDirty();
      const imported = await importExternalMarkdown(vault, source);
      await refreshVaultTree(vault);
      await openNote(imported, cfg);
    });
  }

  async function handleOpenedFile(path: string) {
    const cfg = c.config.ref.current;
    const vault = c.vaultPath.ref.current;
    if (!path || !cfg || !vault) return;
    const key = path.trim().toLowerCase();
    if (openingFileKey === key) return;
    openingFileKey = key;
    try {
      // What the launch left behind is taken, so a later start-up cannot open it again.
      await takeOpenedFiles().catch(() => undefined);
      await importOpenedFile(path, cfg, vault);
    } finally {
      setTimeout(() => {
        if (openingFileKey === key) openingFileKey = null;
      }, OPENED_FILE_REPEAT_MS);
    }
  }

  async function openSampleNote() {
    const cfg = c.config.ref.current;
    if (!cfg || !c.vaultPath.ref.current || !options.tutorialMarkdown) return;
    const markdown = options.tutorialMarkdown();
    await busy(async () => {
      await saveIfDirty();
      const vault = c.vaultPath.ref.current;
      const existing = collectTreeFiles(c.fileTree.ref.current).find(
        (file) => file.relative === TUTORIAL_NOTE_FILE_NAME,
      );
      if (existing) {
        await writeFile(existing.path, markdown, vault);
        await openNote(existing.path, c.config.ref.current ?? cfg);
        return;
      }
      const created = await createNote(vault, TUTORIAL_NOTE_FILE_NAME);
      await writeFile(created, markdown, vault);
      await refreshVaultTree(vault);
      await openNote(created, c.config.ref.current ?? cfg);
    });
  }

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

  async function handleWindowHide() {
    try {
      await saveIfDirty();
    } catch (reason) {
      c.error.set(messageOf(reason));
    }
  }

  // The tray's quit: true when the program may end. A failed save holds the first quit back
  // and shows the window with the error; the next quit ends the program all the same.
  async function prepareExit(): Promise<boolean> {
    const saved = await saveCurrentNote(true);
    if (saved || quitHeldAfterFailedSave) return true;
    quitHeldAfterFailedSave = true;
    await options.showWindow?.().catch(() => undefined);
    return false;
  }

  return {
    busy,
    showNote,
    rebuildEditor,
    closeNote,
    onEditorChange,
    saveIfDirty,
    refreshVaultTree,
    pickInitialNote,
    openNote,
    saveCurrentNote,
    runStartup,
    handleSelectNote,
    pickVaultFolder,
    handleChangeVault,
    importOpenedFile,
    handleOpenedFile,
    openSampleNote,
    openNewNoteDialog,
    openNewFolderDialog,
    handleWindowHide,
    prepareExit,
  };
}

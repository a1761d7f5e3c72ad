// The notes workflow of the controller: start-up, opening a vault, opening and saving notes,
// the vault switch, files handed over by the operating system, the tutorial note and the
// reactions to the window's life cycle. Every operation reads the open note, the
// configuration and the vault through the cells' references after each await.
import { openDialog } from "../native/bridge";
import type { AppConfig, VaultFileEntry, VaultOrderMap } from "../native/types";
import {
  checkNote,
  createNote,
  ensureInbox,
  importExternalMarkdown,
  listVaultFiles,
  loadVaultOrder,
  readFile,
  readNote,
  resolveVaultPath,
  saveConfig,
  saveNote,
  saveNoteCopy,
  saveVaultOrder,
  sourceAhead,
  takeOpenedFiles,
  withOpenedFile,
  writeFile,
} from "../native/vaultCommands";
import {
  TUTORIAL_COPY_LIMIT,
  TUTORIAL_NO_FREE_NAME_MESSAGE,
  tutorialKeptMessage,
  tutorialNoteNameAt,
} from "../dialogs/tutorialNote";
import { reconcileOrder } from "../sidebar/order";
import { buildVaultTree, collectTreeFiles, parentFolderOf } from "../sidebar/tree";
import type { VaultTreeNode } from "../sidebar/types";
import { captureEditorPlace, restoreEditorPlace, type EditorPlace } from "./editorPlace";
import { lastSegmentOf, messageOf, vaultRelativeOf } from "./paths";
import { startStartupReads, type StartupReads } from "./startup/startupReads";
import { DEFAULT_NOTE_NAME, isChanged, type Cell, type ControllerCells, type DiskState } from "./state";

export const TUTORIAL_NOTE_FILE_NAME = "教程示例.md";
export const VAULT_PICKER_TITLE = "选择笔记目录";
// How long the same handed-over file is ignored after its import ended.
export const OPENED_FILE_REPEAT_MS = 500;

const EMPTY_CONFIG: AppConfig = { vault_path: null, last_opened_file: null, recent_files: [] };

// What the page says when the open note's file is not what it last read or wrote.
export const DISK_MESSAGES: Record<Exclude<DiskState, "ok">, string> = {
  changed: "笔记已被其他程序修改，未保存",
  missing: "笔记文件已被其他程序删除或移走，未保存",
  vaultMissing: "笔记库文件夹已不存在，未保存",
};
export const RELOADED_NOTICE = "笔记已被其他程序修改，已重新载入";
// The copies that keep the side the user did not choose.
export const OTHER_VERSION_LABEL = "其他程序的版本";
export const MY_VERSION_LABEL = "未保存的修改";

export interface NoteOperationsOptions {
  // The tutorial note's text, written by openSampleNote.
  tutorialMarkdown?: () => string | Promise<string>;
  // Brings the window forward (a quit whose save failed shows the error there).
  showWindow?: () => Promise<unknown>;
  // The text of a change the editor still holds back (it reports once a change is painted, a
  // long note once typing pauses), taken from it; null when it holds none. Every save asks.
  takeEditorText?: () => string | null;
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
  // Configuration changes, applied one after another, each to the latest record.
  let configChain: Promise<unknown> = Promise.resolve();
  // Checks of the open note's files wait for a save under way: its own write is no change.
  let savesUnderWay = 0;
  let checking = false;
  let checkAgain = false;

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
  function showNote(path: string, text: string, saved: string = text, version: string | null = null) {
    c.activePath.set(path);
    c.content.set(text);
    c.savedContent.set(saved);
    c.noteVersion.set(version);
    c.diskState.set("ok");
    c.diskPrompt.set(null);
    const key = newDocumentKey(path);
    c.documentKey.set(key);
    canonicalPending = key;
    c.editorReady.set(true);
  }

  // Rebuilds the editor from the current text, e.g. after the open note moved. What was typed
  // since the last report is taken first: the old editor's later reports are dropped.
  function rebuildEditor() {
    takeEditorChange();
    const key = newDocumentKey(c.activePath.ref.current);
    c.documentKey.set(key);
    canonicalPending = key;
  }

  function closeNote() {
    c.activePath.set("");
    c.content.set("");
    c.savedContent.set("");
    c.noteVersion.set(null);
    c.diskState.set("ok");
    c.diskPrompt.set(null);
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

  // The next configuration from the latest one, saved, then recorded: two notes opened in
  // quick succession each add themselves to the record the other one left.
  function updateConfig(change: (cfg: AppConfig) => AppConfig, fallback: AppConfig): Promise<AppConfig> {
    const run = configChain.then(async () => {
      const next = change(c.config.ref.current ?? fallback);
      await saveConfig(next);
      c.config.set(next);
      return next;
    });
    configChain = run.catch(() => undefined);
    return run;
  }

  const vaultOrNull = () => c.vaultPath.ref.current || null;

  // A write records its text as saved only while the same document is still open. It is
  // written only over the version the page knows (`version` null: wherever the note is, as
  // the user asked); a note written whose write-back failed is saved all the same.
  async function writeOpenNote(path: string, version: string | null = c.noteVersion.ref.current) {
    const text = c.content.ref.current;
    const key = c.documentKey.ref.current;
    savesUnderWay += 1;
    let outcome;
    try {
      outcome = await saveNote(path, text, vaultOrNull(), version);
    } finally {
      savesUnderWay -= 1;
    }
    const same = c.documentKey.ref.current === key;
    if (outcome.state !== "saved") {
      if (same) await diskChanged(outcome.state);
      if (outcome.state !== "changed" || isChanged(c)) throw new Error(DISK_MESSAGES[outcome.state]);
      return;
    }
    if (same) {
      // A source that could not be written to keeps the note changed: the next save retries.
      if (!outcome.writeBackRetry) c.savedContent.set(text);
      c.noteVersion.set(outcome.version);
      c.diskState.set("ok");
    }
    quitHeldAfterFailedSave = false;
    if (outcome.writeBackError) c.error.set(outcome.writeBackError);
    const copies = outcome.otherCopies ?? [];
    if (copies.length > 0) {
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current).catch(() => undefined);
      const names = copies.map((copy) => `「${nameOf(copy)}」`).join("、");
      c.banner.set({ kind: "success", message: `保存时其他程序也改了这篇笔记；它的版本已另存为${names}` });
    }
    if (checkAgain) void checkDisk();
  }

  // A change the editor holds back counts as reported now.
  function takeEditorChange() {
    const text = options.takeEditorText?.() ?? null;
    if (text !== null) onEditorChange(text, c.documentKey.ref.current);
  }

  // While the file is not what the page knows, nothing is written without the user's word.
  function diskHeld(): Exclude<DiskState, "ok"> | null {
    const state = c.diskState.ref.current;
    return state === "ok" ? null : state;
  }

  // Every save takes the editor's latest text: a change it has not reported yet (it reports
  // once the change is painted, a long note once typing pauses) is handed over first.
  async function saveIfDirty() {
    takeEditorChange();
    const path = c.activePath.ref.current.trim();
    if (!path || !isChanged(c)) return;
    const held = diskHeld();
    if (held) {
      // Going on (to another note, another vault) would drop the text: the user decides.
      c.diskPrompt.set(held);
      throw new Error(DISK_MESSAGES[held]);
    }
    await writeOpenNote(path);
  }

  // The open note's files differ from what the page knows: a clean note is read again; a
  // changed one, a missing one or a missing vault is put to the user.
  async function diskChanged(state: Exclude<DiskState, "ok">) {
    takeEditorChange();
    if (state === "changed" && !isChanged(c)) {
      await reloadFromDisk(c.activePath.ref.current);
      return;
    }
    c.diskState.set(state);
    c.diskPrompt.set(state);
    if (state === "missing") await refreshVaultTree(c.vaultPath.ref.current).catch(() => undefined);
  }

  async function reloadFromDisk(path: string, place: EditorPlace | null = captureEditorPlace()) {
    const disk = await readNote(path, vaultOrNull());
    if (c.activePath.ref.current !== path) return;
    takeEditorChange();
    if (isChanged(c)) {
      c.diskState.set("changed");
      c.diskPrompt.set("changed");
      return;
    }
    showNote(path, disk.content, disk.content, disk.version);
    restoreEditorPlace(place);
    c.banner.set({ kind: "success", message: RELOADED_NOTICE });
  }

  // Asked when the monitor reports a change of the open note's files.
  async function checkDisk() {
    const path = c.activePath.ref.current;
    const version = c.noteVersion.ref.current;
    if (!path || version === null) return;
    if (savesUnderWay > 0 || checking) {
      checkAgain = true;
      return;
    }
    checking = true;
    checkAgain = false;
    try {
      const found = await checkNote(path, vaultOrNull(), version);
      if (c.activePath.ref.current !== path || c.noteVersion.ref.current !== version) return;
      if (found.state === "same") {
        // The same text under a new status (the same bytes written again): taken silently.
        c.noteVersion.set(found.version);
        // Put back as it was: nothing to decide any more.
        if (c.diskState.ref.current !== "ok") {
          c.diskState.set("ok");
          c.diskPrompt.set(null);
        }
        return;
      }
      await diskChanged(found.state);
      const copies = "otherCopies" in found ? (found.otherCopies ?? []) : [];
      if (copies.length > 0) {
        if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current).catch(() => undefined);
        const names = copies.map((copy) => `「${nameOf(copy)}」`).join("、");
        c.banner.set({
          kind: "success",
          message: `源文件和这篇笔记都被其他程序改过：已载入源文件的内容，笔记原来的内容已另存为${names}`,
        });
      }
    } catch (reason) {
      c.error.set(messageOf(reason));
    } finally {
      checking = false;
      if (checkAgain && savesUnderWay === 0) void checkDisk();
    }
  }

  const nameOf = (path: string) => lastSegmentOf(path);

  // A choice that failed (the file went away meanwhile, say): the question asked is the one
  // the files on disk pose now, so that it can always be answered.
  async function reassess(path: string) {
    const version = c.noteVersion.ref.current;
    if (version === null || c.activePath.ref.current !== path) return;
    const found = await checkNote(path, vaultOrNull(), version).catch(() => null);
    if (!found || c.activePath.ref.current !== path) return;
    if (found.state === "same") {
      c.diskState.set("ok");
      c.diskPrompt.set(null);
      return;
    }
    c.diskState.set(found.state);
    c.diskPrompt.set(found.state);
  }

  // Runs one of the dialog's choices under the busy flag; a failure shows in the error line.
  function choice(path: string, run: () => Promise<void>) {
    return busy(async () => {
      try {
        await run();
      } catch (reason) {
        await reassess(path);
        throw reason;
      }
    });
  }

  // Both changed: the user's text is written over the file, whose text is kept as a copy.
  async function keepMyVersion() {
    const path = c.activePath.ref.current;
    if (!path) return;
    await choice(path, async () => {
      takeEditorChange();
      const disk = await readNote(path, vaultOrNull());
      const copy = await saveNoteCopy(path, disk.content, OTHER_VERSION_LABEL, vaultOrNull());
      c.diskPrompt.set(null);
      c.diskState.set("ok");
      await writeOpenNote(path, disk.version);
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
      c.banner.set({ kind: "success", message: `已保留你的修改；文件中的内容已另存为「${nameOf(copy)}」` });
    });
  }

  // Both changed: the file's text is shown, the user's kept as a copy.
  async function takeFileVersion() {
    const path = c.activePath.ref.current;
    if (!path) return;
    await choice(path, async () => {
      takeEditorChange();
      const place = captureEditorPlace();
      const disk = await readNote(path, vaultOrNull());
      const copy = await saveNoteCopy(path, c.content.ref.current, MY_VERSION_LABEL, vaultOrNull());
      showNote(path, disk.content, disk.content, disk.version);
      restoreEditorPlace(place);
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
      c.banner.set({ kind: "success", message: `已载入文件中的内容；你的修改已另存为「${nameOf(copy)}」` });
    });
  }

  // The note was deleted or moved away: written again at its path, because the user said so.
  async function writeBackMissing() {
    const path = c.activePath.ref.current;
    if (!path) return;
    await choice(path, async () => {
      takeEditorChange();
      c.diskPrompt.set(null);
      await writeOpenNote(path, null);
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
    });
  }

  // The note was deleted or moved away: its text goes to a new note beside where it was,
  // which is then the open note.
  async function saveMissingAsCopy() {
    const path = c.activePath.ref.current;
    const cfg = c.config.ref.current;
    if (!path) return;
    await choice(path, async () => {
      takeEditorChange();
      const text = c.content.ref.current;
      const copy = await saveNoteCopy(path, text, MY_VERSION_LABEL, vaultOrNull());
      const opened = await readNote(copy, vaultOrNull());
      showNote(copy, opened.content, opened.content, opened.version);
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
      c.banner.set({ kind: "success", message: `已另存为「${nameOf(copy)}」` });
      await updateConfig((latest) => withOpenedFile(latest, copy), cfg ?? EMPTY_CONFIG);
    });
  }

  // Quitting while the note waits for the user's word: the text is kept beside the note
  // rather than lost with the window (a vault folder that is gone gets nothing).
  async function keepHeldTextAsCopy() {
    const held = diskHeld();
    const path = c.activePath.ref.current;
    if (!held || held === "vaultMissing" || !path || !isChanged(c)) return;
    await saveNoteCopy(path, c.content.ref.current, MY_VERSION_LABEL, vaultOrNull()).catch(() => undefined);
  }

  function dismissDiskPrompt() {
    c.diskPrompt.set(null);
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
      const opened = await readNote(path, vaultOrNull());
      // Text typed while the file was read goes to the note it was typed in.
      await saveIfDirty();
      showNote(path, opened.content, opened.content, opened.version);
      // An imported note's source changed while the note was not open.
      if (sourceAhead(opened.version)) void checkDisk();
      await updateConfig((latest) => withOpenedFile(latest, path), cfg);
    });
  }

  async function saveCurrentNote(silent = false): Promise<boolean> {
    takeEditorChange();
    const path = c.activePath.ref.current.trim();
    if (!path) return true;
    const held = diskHeld();
    if (held) {
      // Autosave and the window's saves wait for the user; a save asked for asks again.
      if (!silent) c.diskPrompt.set(held);
      if (!isChanged(c)) return true;
      c.error.set(DISK_MESSAGES[held]);
      return false;
    }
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
        // As when the note is opened from the tree: the placeholder stays, with the reason.
        if ("failure" in early) {
          showTree();
          c.error.set(messageOf(early.failure));
          return;
        }
        // The tree, the note and the buttons ready show in one frame; the order's write, when
        // there is one, comes first, so that no move made in the tree meanwhile is undone by
        // it. A failed write is told once the note shows.
        const ordered = await saveOrder().then(
          () => null,
          (reason: unknown) => ({ reason }),
        );
        showTree();
        showNote(chosen, early.text, early.text, early.version ?? null);
        c.isLoading.set(false);
        if (sourceAhead(early.version)) void checkDisk();
        if (ordered) throw ordered.reason;
        await updateConfig((latest) => withOpenedFile(latest, chosen), next);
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
    const opened = await readNote(note, resolved);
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
    showNote(note, opened.content, opened.content, opened.version);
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

  // The tutorial note is never written over once it exists: edits the user made in it stay.
  // When it differs from the tutorial, the first of "教程示例-1.md", "教程示例-2.md", …
  // that holds the tutorial unchanged is opened, or the first free one gets it.
  async function openSampleNote() {
    const cfg = c.config.ref.current;
    if (!cfg || !c.vaultPath.ref.current || !options.tutorialMarkdown) return;
    const tutorial = options.tutorialMarkdown;
    await busy(async () => {
      const markdown = await tutorial();
      await saveIfDirty();
      const vault = c.vaultPath.ref.current;
      const listed = new Map(collectTreeFiles(c.fileTree.ref.current).map((file) => [file.relative, file.path]));
      for (let copy = 0; copy <= TUTORIAL_COPY_LIMIT; copy++) {
        const name = tutorialNoteNameAt(copy);
        const told = () => {
          if (copy > 0) c.banner.set({ kind: "success", message: tutorialKeptMessage(name) });
        };
        const path = listed.get(name);
        if (path !== undefined) {
          const text = await readFile(path).then(
            (read) => read,
            () => null,
          );
          if (text === markdown) {
            await openNote(path, c.config.ref.current ?? cfg);
            told();
            return;
          }
          // Changed: left as it is. Unreadable, or gone since the listing: create_note below
          // refuses the one and makes the other.
          if (text !== null) continue;
        }
        let created: string;
        try {
          created = await createNote(vault, name);
        } catch (reason) {
          // Something under that name the listing did not show (create_note's refusal); it is
          // not touched either.
          if (messageOf(reason) === "文件已存在") continue;
          throw reason;
        }
        await writeFile(created, markdown, vault);
        await refreshVaultTree(vault);
        await openNote(created, c.config.ref.current ?? cfg);
        told();
        return;
      }
      throw new Error(TUTORIAL_NO_FREE_NAME_MESSAGE);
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
    if (!saved && quitHeldAfterFailedSave) await keepHeldTextAsCopy();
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
    updateConfig,
    checkDisk,
    keepMyVersion,
    takeFileVersion,
    writeBackMissing,
    saveMissingAsCopy,
    dismissDiskPrompt,
  };
}

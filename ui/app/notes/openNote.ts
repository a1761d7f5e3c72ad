// The open note: shown with a new document for the editor, changed by its reports, saved over
// the version the page knows. Every step reads the cells' references after each await.
import type { AppConfig } from "../../native/types";
import { readNote, saveNote, sourceAhead, withOpenedFile } from "../../native/vaultCommands";
import { messageOf } from "../paths";
import { markOpening } from "../startup/openingGuard";
import { isChanged, type ControllerCells, type DiskState } from "../state";
import type { Busy } from "./busy";
import type { UpdateConfig } from "./configRecord";
import { DISK_MESSAGES } from "./diskMessages";

export interface OpenNoteNeeds {
  busy: Busy;
  updateConfig: UpdateConfig;
  // The text of a change the editor still holds back (it reports once a change is painted, a
  // long note once typing pauses), taken from it; null when it holds none. Every save asks.
  takeEditorText?: () => string | null;
  // The outside-change prompts: a save or an open that finds the files not as the page knows.
  diskChanged: (state: Exclude<DiskState, "ok">) => Promise<void>;
  checkDisk: () => Promise<void>;
  // Why the note is not saved while its file waits for the user's word.
  heldMessage: (held: Exclude<DiskState, "ok">) => string;
  // Told after every write that went through.
  written: () => void;
  // Told of text other programs wrote during a save, kept as these copies beside the note.
  keptBeside: (copies: string[]) => Promise<void>;
}

export type OpenNote = ReturnType<typeof createOpenNote>;

export function createOpenNote(c: ControllerCells, needs: OpenNoteNeeds) {
  const { busy, updateConfig } = needs;
  let lastKeyTime = 0;
  // The key of a freshly built document whose first report from the editor is still due.
  let canonicalPending: string | null = null;
  // One save at a time for changes made while the window is hidden, and whether another
  // change came in meanwhile.
  let hiddenSave: Promise<void> | null = null;
  let hiddenChangeAgain = false;
  // Checks of the open note's files wait for a save under way: its own write is no change.
  let savesUnderWay = 0;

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
    // Until it has shown for a while, a page that falls over comes back without it.
    markOpening(path);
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
    markOpening("");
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
      if (same) await needs.diskChanged(outcome.state);
      if (outcome.state !== "changed" || isChanged(c)) throw new Error(DISK_MESSAGES[outcome.state]);
      return;
    }
    if (same) {
      // A source that could not be written to keeps the note changed: the next save retries.
      if (!outcome.writeBackRetry) c.savedContent.set(text);
      c.noteVersion.set(outcome.version);
      c.diskState.set("ok");
    }
    if (outcome.writeBackError) c.error.set(outcome.writeBackError);
    if (outcome.otherCopies?.length) await needs.keptBeside(outcome.otherCopies);
    needs.written();
  }

  // A change the editor holds back counts as reported now.
  function takeEditorChange() {
    const text = needs.takeEditorText?.() ?? null;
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
      throw new Error(needs.heldMessage(held));
    }
    await writeOpenNote(path);
  }

  async function openNote(path: string, cfg: AppConfig) {
    await busy(async () => {
      await saveIfDirty();
      const opened = await readNote(path, vaultOrNull());
      // Text typed while the file was read goes to the note it was typed in.
      await saveIfDirty();
      showNote(path, opened.content, opened.content, opened.version);
      // An imported note's source changed while the note was not open.
      if (sourceAhead(opened.version)) void needs.checkDisk();
      await updateConfig((latest) => withOpenedFile(latest, path), cfg);
    });
  }

  function handleSelectNote(path: string) {
    const cfg = c.config.ref.current;
    if (!cfg || path === c.activePath.ref.current) return Promise.resolve();
    return openNote(path, cfg);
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
      c.error.set(needs.heldMessage(held));
      return false;
    }
    // A note the user has not changed is never written: its file stays byte for byte as it is.
    if (!isChanged(c)) return true;
    return busy(() => writeOpenNote(path), silent ? c.isSaving : c.isLoading);
  }

  return {
    showNote,
    rebuildEditor,
    closeNote,
    onEditorChange,
    writeOpenNote,
    takeEditorChange,
    diskHeld,
    saveIfDirty,
    openNote,
    handleSelectNote,
    saveCurrentNote,
    savesUnderWay: () => savesUnderWay,
  };
}

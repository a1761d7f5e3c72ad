// The open note's files changed by another program: a clean note is read again, anything else
// is put to the user, whose choices are carried out here.
import { checkNote, readNote, saveNoteCopy, withOpenedFile } from "../../native/vaultCommands";
import { editorBridge } from "../../editor/editorBridge";
import { captureEditorPlace, restoreEditorPlace, type EditorPlace } from "../editorPlace";
import { lastSegmentOf, messageOf } from "../paths";
import { isChanged, type ControllerCells, type DiskState } from "../state";
import type { Busy } from "./busy";
import { EMPTY_CONFIG, type UpdateConfig } from "./configRecord";
import { DISK_MESSAGES, MY_VERSION_LABEL, OTHER_VERSION_LABEL, RELOADED_NOTICE } from "./diskMessages";
import type { KeptCopies } from "./keptCopies";
import type { KeptText } from "./keptText";
import type { OpenNote } from "./openNote";
import type { VaultTree } from "./vaultTree";

export interface DiskPromptNeeds {
  busy: Busy;
  updateConfig: UpdateConfig;
  note: Pick<OpenNote, "showNote" | "takeEditorChange" | "writeOpenNote" | "savesUnderWay">;
  refreshVaultTree: VaultTree["refreshVaultTree"];
  keptCopies: KeptCopies;
  keepText: KeptText["keepText"];
  // The open note found again where another program moved it within the vault.
  followMovedNote: () => Promise<boolean>;
}

export type DiskPrompts = ReturnType<typeof createDiskPrompts>;

export function createDiskPrompts(c: ControllerCells, needs: DiskPromptNeeds) {
  const { busy, updateConfig, refreshVaultTree, keepText } = needs;
  const { showNote, takeEditorChange, writeOpenNote } = needs.note;
  let checking = false;
  let checkAgain = false;
  // The reason the last choice failed (a full disk, say), while its question is asked again:
  // the user is told that, not only that the file changed.
  let failedChoice: { state: Exclude<DiskState, "ok">; message: string } | null = null;

  const vaultOrNull = () => c.vaultPath.ref.current || null;

  // The open note's files differ from what the page knows: a clean note is read again; a
  // changed one, a missing one or a missing vault is put to the user.
  async function diskChanged(state: Exclude<DiskState, "ok">) {
    failedChoice = null;
    takeEditorChange();
    if (state === "changed" && !isChanged(c)) {
      await reloadFromDisk(c.activePath.ref.current);
      return;
    }
    if (state === "missing" && (await needs.followMovedNote())) return;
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
    if (needs.note.savesUnderWay() > 0 || checking) {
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
      if ("otherCopies" in found) await needs.keptCopies.bothSides(found.otherCopies ?? []);
    } catch (reason) {
      c.error.set(messageOf(reason));
    } finally {
      checking = false;
      if (checkAgain && needs.note.savesUnderWay() === 0) void checkDisk();
    }
  }

  // A check that came while a save was under way is made once the save is done.
  function checkIfAsked() {
    if (checkAgain) void checkDisk();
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

  // Runs one of the dialog's choices under the busy flag; a failure shows in the error line
  // and asks again. Once the dialog has gone, the editor takes the keys back with the caret
  // where it was (the dialog had taken the focus: keys typed next would be lost); a choice
  // that builds the note's editor anew hands it back as soon as it has (`backToEditor`).
  async function choice(path: string, run: (backToEditor: () => void) => Promise<void>) {
    const place = captureEditorPlace();
    const documentKey = c.documentKey.ref.current;
    const before = editorBridge.editor;
    failedChoice = null;
    let handedBack = false;
    const backToEditor = () => {
      handedBack = true;
      restoreEditorPlace(place, c.documentKey.ref.current !== documentKey ? before : null, true);
    };
    await busy(async () => {
      try {
        await run(backToEditor);
      } catch (reason) {
        await reassess(path);
        const state = c.diskState.ref.current;
        if (state !== "ok") failedChoice = { state, message: messageOf(reason) };
        throw reason;
      }
    });
    if (!handedBack && c.diskPrompt.ref.current === null) backToEditor();
  }

  // Both changed: the user's text is written over the file, whose text is kept as a copy.
  async function keepMyVersion() {
    const path = c.activePath.ref.current;
    if (!path) return;
    await choice(path, async () => {
      takeEditorChange();
      const disk = await readNote(path, vaultOrNull());
      const kept = await keepText(path, disk.content, OTHER_VERSION_LABEL);
      c.diskPrompt.set(null);
      c.diskState.set("ok");
      try {
        await writeOpenNote(path, disk.version);
      } catch (reason) {
        // The file's text was kept all the same: where is said.
        if (!kept.beside) c.banner.set({ kind: "error", message: `文件中的内容已保存到：${kept.file}` });
        throw reason;
      }
      // Said before the tree is listed again: a listing that fails takes nothing from it.
      c.banner.set(
        kept.beside
          ? { kind: "success", message: `已保留你的修改；文件中的内容已另存为「${nameOf(kept.file)}」` }
          : { kind: "error", message: `已保留你的修改；文件中的内容无法另存在笔记旁，已保存到：${kept.file}` },
      );
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
    });
  }

  // Both changed: the file's text is shown, the user's kept as a copy.
  async function takeFileVersion() {
    const path = c.activePath.ref.current;
    if (!path) return;
    await choice(path, async (backToEditor) => {
      takeEditorChange();
      const disk = await readNote(path, vaultOrNull());
      const kept = await keepText(path, c.content.ref.current, MY_VERSION_LABEL);
      showNote(path, disk.content, disk.content, disk.version);
      backToEditor();
      c.banner.set(
        kept.beside
          ? { kind: "success", message: `已载入文件中的内容；你的修改已另存为「${nameOf(kept.file)}」` }
          : { kind: "error", message: `已载入文件中的内容；你的修改无法另存在笔记旁，已保存到：${kept.file}` },
      );
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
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
    await choice(path, async (backToEditor) => {
      takeEditorChange();
      const text = c.content.ref.current;
      const copy = await saveNoteCopy(path, text, MY_VERSION_LABEL, vaultOrNull());
      const opened = await readNote(copy, vaultOrNull());
      showNote(copy, opened.content, opened.content, opened.version);
      backToEditor();
      if (c.vaultPath.ref.current) await refreshVaultTree(c.vaultPath.ref.current);
      c.banner.set({ kind: "success", message: `已另存为「${nameOf(copy)}」` });
      await updateConfig((latest) => withOpenedFile(latest, copy), cfg ?? EMPTY_CONFIG);
    });
  }

  function heldMessage(held: Exclude<DiskState, "ok">): string {
    return failedChoice?.state === held ? failedChoice.message : DISK_MESSAGES[held];
  }

  // "暂不保存", "知道了", Escape: the text stays in the editor, which takes the keys back.
  function dismissDiskPrompt() {
    const place = captureEditorPlace();
    c.diskPrompt.set(null);
    restoreEditorPlace(place, null, true);
  }

  return {
    diskChanged,
    checkDisk,
    checkIfAsked,
    heldMessage,
    keepMyVersion,
    takeFileVersion,
    writeBackMissing,
    saveMissingAsCopy,
    dismissDiskPrompt,
  };
}

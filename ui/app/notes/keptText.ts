// Text that has to be kept somewhere when it cannot go where it belongs: the side of an outside
// change the user did not choose, or the open note's unsaved text when the program must go on.
import { saveNoteCopy } from "../../native/vaultCommands";
import { recoveredMessage, rescueText } from "../recovery";
import { lastSegmentOf, messageOf } from "../paths";
import { isChanged, type ControllerCells } from "../state";
import { MY_VERSION_LABEL } from "./diskMessages";
import type { OpenNote } from "./openNote";

export type KeptText = ReturnType<typeof createKeptText>;

export function createKeptText(c: ControllerCells, needs: { note: Pick<OpenNote, "takeEditorChange"> }) {
  const vaultOrNull = () => c.vaultPath.ref.current || null;
  const vaultGone = () => c.diskState.ref.current === "vaultMissing";

  // As a copy beside the note, or, where the folder refuses one (full, read-only, gone), in a
  // recovery file of the program's own. Fails only when neither could be written.
  async function keepText(path: string, text: string, label: string): Promise<{ file: string; beside: boolean }> {
    if (!vaultGone()) {
      const copy = await saveNoteCopy(path, text, label, vaultOrNull()).catch(() => null);
      if (copy !== null) return { file: copy, beside: true };
    }
    return { file: await rescueText(path, text), beside: false };
  }

  // The open note's unsaved text kept when it cannot be saved and the program must go on (a
  // quit, a vault switch away from a vault that is gone): beside the note where the note's
  // folder takes it, else for recovery, the user told where. The text kept (the text as it is
  // when there was nothing to keep), or null when it could be kept nowhere.
  async function keepUnsavedText(): Promise<string | null> {
    needs.note.takeEditorChange();
    const path = c.activePath.ref.current;
    const text = c.content.ref.current;
    if (!path || !isChanged(c)) return text;
    try {
      const kept = await keepText(path, text, MY_VERSION_LABEL);
      c.banner.set({
        kind: "error",
        message: kept.beside ? `未能保存的修改已另存为「${lastSegmentOf(kept.file)}」` : recoveredMessage(kept.file),
      });
      return text;
    } catch (reason) {
      c.error.set(`未能保存的修改无处可存：${messageOf(reason)}`);
      return null;
    }
  }

  return { keepText, keepUnsavedText };
}

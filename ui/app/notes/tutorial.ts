// The tutorial note, written into the vault and opened when the help dialog asks for it.
import { createNote, readFile, writeFile } from "../../native/vaultCommands";
import {
  TUTORIAL_COPY_LIMIT,
  TUTORIAL_NO_FREE_NAME_MESSAGE,
  tutorialKeptMessage,
  tutorialNoteNameAt,
} from "../../dialogs/tutorialNote";
import { collectTreeFiles } from "../../sidebar/tree";
import { messageOf } from "../paths";
import { sameNoteText, type ControllerCells } from "../state";
import type { Busy } from "./busy";
import type { OpenNote } from "./openNote";
import type { VaultTree } from "./vaultTree";

export const TUTORIAL_NOTE_FILE_NAME = "教程示例.md";

export interface TutorialNeeds {
  busy: Busy;
  // The tutorial note's text.
  tutorialMarkdown?: () => string | Promise<string>;
  // The text the editor writes for a Markdown text (null when it cannot tell).
  writtenByEditor?: (markdown: string) => string | null;
  note: Pick<OpenNote, "saveIfDirty" | "openNote">;
  refreshVaultTree: VaultTree["refreshVaultTree"];
}

export function createTutorial(c: ControllerCells, needs: TutorialNeeds) {
  const { busy, refreshVaultTree } = needs;
  const { saveIfDirty, openNote } = needs.note;

  // The tutorial note is never written over once it exists: edits the user made in it stay.
  // When it differs from the tutorial, the first of "教程示例-1.md", "教程示例-2.md", …
  // that holds the tutorial unchanged is opened, or the first free one gets it. Unchanged is
  // judged against what the program itself writes there: the tutorial as written when the
  // note was made, or as the editor writes it once saved (with or without a last line break).
  async function openSampleNote() {
    const cfg = c.config.ref.current;
    if (!cfg || !c.vaultPath.ref.current || !needs.tutorialMarkdown) return;
    const tutorial = needs.tutorialMarkdown;
    await busy(async () => {
      const markdown = await tutorial();
      let asWritten: string | null | undefined;
      const unchanged = (text: string) => {
        if (sameNoteText(text, markdown)) return true;
        if (asWritten === undefined) asWritten = needs.writtenByEditor?.(markdown) ?? null;
        return asWritten !== null && sameNoteText(text, asWritten);
      };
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
          if (text !== null && unchanged(text)) {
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

  return { openSampleNote };
}

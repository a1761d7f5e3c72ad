// The long note's ways as the note editor meets them, one session per opened note: the note
// opens with its first screen and the rest comes in after it (firstScreenOpen.ts), its changes
// are reported as the whole Markdown, once painted or, for a long note, once typing pauses
// (changeReporter.ts). The block window and the top-level update are editor extensions
// (blockWindow.ts, topLevelUpdate.ts); what makes a note long is decided in limits.ts.
import type { Editor } from "@tiptap/core";
import type { Transaction } from "@tiptap/pm/state";
import { getNoteText, markdownStorage } from "../markdown/noteMarkdown";
import { withFinalLineBreak } from "../markdown/markdownText";
import { createNoteReporter, type NoteReporter } from "./changeReporter";
import { finishOpening, isOpening, openFirstScreen, readsInParts, type SlicedOpen } from "./firstScreenOpen";
import { afterNextFrame } from "./frames";
import { hasLongNoteSize } from "./limits";

export { finishOpening };

export interface NoteSession {
  /** What the editor is made with: a long text is read by the session, a part at a time. */
  readonly content: string;
  /** The editor's `onBeforeCreate`: a long note's content becomes its first screen. */
  beforeCreate(editor: Editor): void;
  /** Once the editor is made: its first report is due once the note is in place. */
  start(editor: Editor, host: HTMLElement): void;
  /** The editor's `update` event. */
  changed(event: { transaction: Transaction; appendedTransactions: Transaction[] }): void;
  /** Reports a change held back, now. */
  flush(): void;
  /** The text of a change held back, taken (it is not reported then); null when none is. */
  take(): string | null;
  /** The editor goes: nothing is delivered from now on. */
  close(): void;
}

/** The session of a note opened with `content`; its reports go to `deliver`. */
export function openNoteSession(content: string, deliver: (markdown: string) => void): NoteSession {
  const inParts = readsInParts(content);
  let sliced = null as SlicedOpen | null;
  let reporter: NoteReporter | null = null;
  let cancelFirst: (() => void) | null = null;
  return {
    content: inParts ? "" : content,
    beforeCreate(editor) {
      sliced = openFirstScreen(editor, inParts ? content : undefined);
    },
    start(editor, host) {
      const shown = editor.state.doc;
      const opened = () => sliced?.whole() ?? shown;
      const made = createNoteReporter({
        long: sliced !== null || hasLongNoteSize(shown.content.size),
        writeOpened: () => withFinalLineBreak(markdownStorage(editor).serializer.serialize(opened())),
        writeOpenedInParts: () => markdownStorage(editor).startWriting(opened()),
        write: () => getNoteText(editor),
        // A note still opening is written in one go: the write first puts in the rest of it.
        writeInParts: () => (isOpening(editor) ? null : markdownStorage(editor).startWriting(editor.state.doc)),
        // A note still opening is a long one.
        size: () => (isOpening(editor) ? Infinity : editor.state.doc.content.size),
        deliver,
      });
      reporter = made;
      // A long note's first report waits for its first frame, or for all its blocks: writing
      // the note out takes longer than the report's delay, and would hold back its showing.
      const show = () => {
        if (!editor.isDestroyed) made.opened();
      };
      if (sliced) {
        host.setAttribute("aria-busy", "true");
        sliced.start(() => {
          host.removeAttribute("aria-busy");
          setTimeout(show, 0);
        });
      } else {
        cancelFirst = afterNextFrame(show);
      }
    },
    changed({ transaction, appendedTransactions }) {
      reporter?.changed(transaction.docChanged || appendedTransactions.some((tr) => tr.docChanged));
    },
    flush() {
      reporter?.flush();
    },
    take() {
      return reporter?.take() ?? null;
    },
    close() {
      reporter?.cancel();
      sliced?.cancel();
      cancelFirst?.();
    },
  };
}

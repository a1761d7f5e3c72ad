// Reports the whole note as Markdown after changes. A note of ordinary length is written in
// a few milliseconds and is reported once the change is painted (the changes of one frame
// together), so the key shows before the note is written out and the page reacts; a long
// note (a megabyte takes hundreds of milliseconds to write) is reported once a burst of
// typing pauses, so keystrokes stay fast, and is written a slice per task, so a key pressed
// meanwhile waits for one slice at most (and makes the report wait for the next pause). A
// pending report is delivered at once when the editor loses the focus, before a shortcut key
// (Ctrl or Cmd held) reaches the page, and when the page is hidden.
import { setEditWaiting } from "../../layout/toolbarStatus";
import type { WritingJob } from "../markdown/noteMarkdown";
import { afterNextFrame } from "./frames";
import { hasLongNoteSize } from "./limits";

export const LONG_NOTE_REPORT_DELAY_MS = 400;
// A report waiting for a frame goes out after this long all the same (a hidden page draws no
// frames).
export const FRAME_REPORT_LIMIT_MS = 100;

// How long one slice of a long note's write may run before the page gets its turn.
export const WRITE_SLICE_MS = 8;

/**
 * Runs `job` a slice per task and hands its text to `done`; returns a cancel. The first slice
 * runs at once, and when it finishes the job `done` is called before this returns.
 */
function runInSlices(job: WritingJob, done: (text: string) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let cancelled = false;
  const slice = () => {
    timer = null;
    if (cancelled) return;
    if (job.run(performance.now() + WRITE_SLICE_MS)) done(job.text());
    else timer = setTimeout(slice, 0);
  };
  slice();
  return () => {
    cancelled = true;
    if (timer !== null) clearTimeout(timer);
  };
}

export interface ChangeReporter {
  /** `edited`: the document changed (the toolbar says so until it is reported). */
  changed(edited?: boolean): void;
  flush(): void;
  /** The text of the report waiting, written now and no longer delivered; null when none waits. */
  take(): string | null;
  cancel(): void;
}

/**
 * `write` writes the note in one go; `writeInParts`, when given, starts a write of a long note
 * to be done a slice at a time (null when it cannot be had now: the note is still opening).
 */
export function createChangeReporter(
  write: () => string,
  size: () => number,
  deliver: (markdown: string) => void,
  writeInParts?: () => WritingJob | null,
): ChangeReporter {
  // The cancel of the report waiting, and whether it waits for a frame or for a pause (or
  // for the slices of its write).
  let pending: (() => void) | null = null;
  let forFrame = false;
  // Whether a long note's edit waits for its pause and its write.
  let editWaits = false;
  const waits = (waiting: boolean) => {
    if (waiting === editWaits) return;
    editWaits = waiting;
    setEditWaiting(waiting);
  };

  const cancel = () => {
    pending?.();
    pending = null;
    waits(false);
  };
  const report = () => {
    pending = null;
    deliver(write());
    waits(false);
  };
  const take = () => {
    if (pending === null) return null;
    cancel();
    return write();
  };
  const reportInParts = () => {
    // A hidden page's timers may be slowed down to one a second: written in one go.
    const job = document.visibilityState === "hidden" ? null : (writeInParts?.() ?? null);
    if (!job) {
      report();
      return;
    }
    let finished = false;
    pending = null;
    const stop = runInSlices(job, (markdown) => {
      finished = true;
      pending = null;
      deliver(markdown);
      waits(false);
    });
    // Unless the first slice wrote it all, the write goes on and may be cancelled.
    if (!finished) pending = stop;
  };

  return {
    changed(edited = true) {
      if (hasLongNoteSize(size())) {
        // The waiting edit stays shown while the timer starts again.
        pending?.();
        pending = null;
        forFrame = false;
        const timer = setTimeout(reportInParts, LONG_NOTE_REPORT_DELAY_MS);
        pending = () => clearTimeout(timer);
        if (edited) waits(true);
      } else if (document.visibilityState === "hidden") {
        // No one sees the keys of a hidden window: its changes are saved as they come.
        cancel();
        report();
      } else if (pending === null || !forFrame) {
        cancel();
        forFrame = true;
        pending = afterNextFrame(report, FRAME_REPORT_LIMIT_MS);
      }
    },
    flush() {
      const text = take();
      if (text !== null) deliver(text);
    },
    take,
    cancel,
  };
}

/**
 * The reports of one opened note. Its first report is the text as opened, written out
 * canonically: it stands for the note as saved, so it never holds an edit. It waits until
 * `opened()` (writing a long note out would hold its showing back) and is written a slice at
 * a time; an edit made before it is delivered, even a key typed before the note was first
 * painted, gets the opened text reported first, and is reported after it.
 */
export interface NoteReporter {
  /** A change report is due: `edited` when the document changed, not just the editor. */
  changed(edited: boolean): void;
  /** The note is in place; a first report asked for meanwhile is written now. */
  opened(): void;
  flush(): void;
  /**
   * The text of an edit's report waiting, no longer delivered; null when none waits. A first
   * report still due is delivered first, as reports are.
   */
  take(): string | null;
  cancel(): void;
}

export function createNoteReporter(options: {
  long: boolean;
  writeOpened: () => string;
  /** The opened text's write a slice at a time; without it the text is written in one go. */
  writeOpenedInParts?: () => WritingJob;
  write: () => string;
  writeInParts?: () => WritingJob | null;
  size: () => number;
  deliver: (markdown: string) => void;
}): NoteReporter {
  const { deliver } = options;
  // "waiting": nothing asked yet; "asked": the first report is due once opened; "writing":
  // it is being written a slice at a time.
  // A short note's first report is due from the start, once it is painted.
  let first: "waiting" | "asked" | "writing" | "done" = options.long ? "waiting" : "asked";
  let isOpen = false;
  let opening: { job: WritingJob; stop: () => void } | null = null;
  // The opened text now: what its write in parts has not done yet is done at once.
  const deliverOpened = () => {
    if (first === "done") return;
    first = "done";
    const job = opening?.job;
    opening?.stop();
    opening = null;
    if (job) job.run(Infinity);
    deliver(job ? job.text() : options.writeOpened());
  };
  const writeOpenedInParts = () => {
    if (first === "done" || first === "writing") return;
    const job = options.writeOpenedInParts?.();
    if (!job) {
      deliverOpened();
      return;
    }
    first = "writing";
    const stop = runInSlices(job, (markdown) => {
      first = "done";
      opening = null;
      deliver(markdown);
    });
    if (first === "writing") opening = { job, stop };
  };
  const reporter = createChangeReporter(
    options.write,
    options.size,
    (markdown) => {
      deliverOpened();
      deliver(markdown);
    },
    options.writeInParts,
  );
  return {
    changed(edited) {
      if (first !== "done") {
        if (!edited && !isOpen) {
          if (first === "waiting") first = "asked";
          return;
        }
        // A report asked for while the opened text is written comes after it, as does an
        // edit's own report (it takes the opened text first).
        const writing = first === "writing";
        writeOpenedInParts();
        if (!edited && !writing) return;
      }
      reporter.changed(edited);
    },
    opened() {
      isOpen = true;
      if (first === "asked") writeOpenedInParts();
    },
    flush() {
      if (first === "asked" || first === "writing") deliverOpened();
      reporter.flush();
    },
    take() {
      if (first === "asked" || first === "writing") deliverOpened();
      return reporter.take();
    },
    cancel() {
      first = "done";
      opening?.stop();
      opening = null;
      reporter.cancel();
    },
  };
}

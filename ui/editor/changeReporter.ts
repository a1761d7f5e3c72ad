// Reports the whole note as Markdown after changes. A note of ordinary length is written in
// a few milliseconds and is reported once the change is painted (the changes of one frame
// together), so the key shows before the note is written out and the page reacts; a long
// note (a megabyte takes hundreds of milliseconds to write) is reported once a burst of
// typing pauses, so keystrokes stay fast. A pending report is delivered at once when the
// editor loses the focus, before a shortcut key (Ctrl or Cmd held) reaches the page, and
// when the page is hidden.

// Document size (in positions, about one per character) above which reports wait for a pause.
export const LONG_NOTE_SIZE = 20_000;
export const LONG_NOTE_REPORT_DELAY_MS = 400;
// A report waiting for a frame goes out after this long all the same (a hidden page draws no
// frames).
export const FRAME_REPORT_LIMIT_MS = 100;

/** Runs `run` once after the next painted frame, or after the limit; returns a cancel. */
function afterPaint(run: () => void): () => void {
  let done = false;
  let frame: number | null = null;
  let task: ReturnType<typeof setTimeout> | null = null;
  const once = () => {
    if (done) return;
    cancel();
    run();
  };
  const cancel = () => {
    done = true;
    if (frame !== null) cancelAnimationFrame(frame);
    if (task !== null) clearTimeout(task);
    clearTimeout(limit);
  };
  const limit = setTimeout(once, FRAME_REPORT_LIMIT_MS);
  if (typeof requestAnimationFrame === "function") {
    frame = requestAnimationFrame(() => {
      frame = null;
      task = setTimeout(once, 0);
    });
  }
  return cancel;
}

export interface ChangeReporter {
  changed(): void;
  flush(): void;
  cancel(): void;
}

export function createChangeReporter(
  write: () => string,
  size: () => number,
  deliver: (markdown: string) => void,
): ChangeReporter {
  // The cancel of the report waiting, and whether it waits for a frame or for a pause.
  let pending: (() => void) | null = null;
  let forFrame = false;

  const cancel = () => {
    pending?.();
    pending = null;
  };
  const report = () => {
    pending = null;
    deliver(write());
  };

  return {
    changed() {
      if (size() > LONG_NOTE_SIZE) {
        cancel();
        forFrame = false;
        const timer = setTimeout(report, LONG_NOTE_REPORT_DELAY_MS);
        pending = () => clearTimeout(timer);
      } else if (document.visibilityState === "hidden") {
        // No one sees the keys of a hidden window: its changes are saved as they come.
        cancel();
        report();
      } else if (pending === null || !forFrame) {
        cancel();
        forFrame = true;
        pending = afterPaint(report);
      }
    },
    flush() {
      if (pending === null) return;
      cancel();
      deliver(write());
    },
    cancel,
  };
}

/**
 * The reports of one opened note. Its first report is the text as opened, written out
 * canonically: it stands for the note as saved, so it never holds an edit. A long note's
 * first report waits until `opened()` (writing a long note out would hold its showing back);
 * an edit made before then gets the opened text reported first, and is reported after it.
 */
export interface NoteReporter {
  /** A change report is due: `edited` when the document changed, not just the editor. */
  changed(edited: boolean): void;
  /** The note is in place; a first report asked for meanwhile is delivered now. */
  opened(): void;
  flush(): void;
  cancel(): void;
}

export function createNoteReporter(options: {
  long: boolean;
  writeOpened: () => string;
  write: () => string;
  size: () => number;
  deliver: (markdown: string) => void;
}): NoteReporter {
  const { deliver } = options;
  // "waiting": nothing asked yet; "asked": the first report is due once opened.
  let first: "waiting" | "asked" | "done" = options.long ? "waiting" : "done";
  let isOpen = !options.long;
  const deliverOpened = () => {
    if (first === "done") return;
    first = "done";
    deliver(options.writeOpened());
  };
  const reporter = createChangeReporter(options.write, options.size, (markdown) => {
    deliverOpened();
    deliver(markdown);
  });
  return {
    changed(edited) {
      if (first !== "done" && !edited && !isOpen) {
        first = "asked";
        return;
      }
      if (first !== "done") {
        deliverOpened();
        if (!edited) return;
      }
      reporter.changed();
    },
    opened() {
      isOpen = true;
      if (first === "asked") deliverOpened();
    },
    flush() {
      if (first === "asked") deliverOpened();
      reporter.flush();
    },
    cancel() {
      first = "done";
      reporter.cancel();
    },
  };
}

// Reports the whole note as Markdown after changes. A note of ordinary length is written in
// a few milliseconds and is reported at every change; a long note (a megabyte takes hundreds
// of milliseconds to write) is reported once a burst of typing pauses, so keystrokes stay
// fast. A pending report is delivered at once when the editor loses the focus, before a
// shortcut key (Ctrl or Cmd held) reaches the page, and when the page is hidden.

// Document size (in positions, about one per character) above which reports wait for a pause.
export const LONG_NOTE_SIZE = 20_000;
export const LONG_NOTE_REPORT_DELAY_MS = 400;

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
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  return {
    changed() {
      cancel();
      if (size() <= LONG_NOTE_SIZE) {
        deliver(write());
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        deliver(write());
      }, LONG_NOTE_REPORT_DELAY_MS);
    },
    flush() {
      if (timer === null) return;
      cancel();
      deliver(write());
    },
    cancel,
  };
}

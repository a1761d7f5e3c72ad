// A note whose showing brought the page down is not shown again by itself. While a note is
// being shown its path is kept in local storage; once the page has run on for a few seconds
// with it, the mark goes. A mark still there when the page starts means the showing never
// finished: the page threw while building it (it is then loaded again at once), or stopped
// answering or was ended (the window loads it again, or the user started the program again).
// That note is then remembered as failed: a start-up that would open it opens no note and
// says which one it left closed, until the user opens it and it shows.
import { readStored, writeStored } from "../../layout/storage";

export const OPENING_NOTE_KEY = "inkforge-opening-note";
export const FAILED_NOTE_KEY = "inkforge-failed-note";
// Long enough for the longest note the editor takes to be built in full.
export const SHOWN_AFTER_MS = 5000;

let opening: string | null = null;
let settle: ReturnType<typeof setTimeout> | undefined;
let installed = false;

function forget() {
  if (settle !== undefined) clearTimeout(settle);
  settle = undefined;
  opening = null;
  writeStored(OPENING_NOTE_KEY, "");
}

function shown(path: string) {
  forget();
  if (readStored(FAILED_NOTE_KEY) === path) writeStored(FAILED_NOTE_KEY, "");
}

// An error that leaves the page without its shell, or one that only a note's depth or size
// can cause, while a note is being shown: the page comes back without it.
function isFatal(event: ErrorEvent, root: HTMLElement | null): boolean {
  if (event.error instanceof RangeError) return true;
  if (/too much recursion|out of memory/i.test(String(event.message))) return true;
  return root !== null && root.childElementCount === 0;
}

export function installOpeningGuard(reload: () => void = () => window.location.reload()): void {
  if (installed) return;
  installed = true;
  window.addEventListener("error", (event) => {
    if (opening === null) return;
    // React takes an uncaught error as the end of the whole tree: look once it has.
    setTimeout(() => {
      if (opening === null || !isFatal(event, document.getElementById("root"))) return;
      if (settle !== undefined) clearTimeout(settle);
      settle = undefined;
      reload();
    }, 50);
  });
}

// The note at `path` is about to be built; "" is no note.
export function markOpening(path: string): void {
  forget();
  if (!path) return;
  opening = path;
  writeStored(OPENING_NOTE_KEY, path);
  settle = setTimeout(() => shown(path), SHOWN_AFTER_MS);
}

// The program ends in order: the page ran on with the note it was showing.
export function endingInOrder(): void {
  if (opening !== null) shown(opening);
}

// The note whose showing did not finish, last time or before, until it has shown since.
export function failedNote(): string | null {
  const unfinished = readStored(OPENING_NOTE_KEY);
  if (unfinished) {
    writeStored(FAILED_NOTE_KEY, unfinished);
    writeStored(OPENING_NOTE_KEY, "");
  }
  return readStored(FAILED_NOTE_KEY) || null;
}

export function failedOpeningMessage(name: string): string {
  return `笔记「${name}」上次没能显示出来（页面出错或没有响应），这次没有自动打开它`;
}

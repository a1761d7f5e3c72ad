import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  endingInOrder,
  installOpeningGuard,
  markOpening,
  OPENING_NOTE_KEY,
  SHOWN_AFTER_MS,
  failedNote,
} from "./openingGuard";

const reload = vi.fn();

function throwOnPage(error: unknown, message = String(error)) {
  window.dispatchEvent(new ErrorEvent("error", { error, message }));
}

describe("the note being shown", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    reload.mockClear();
    installOpeningGuard(reload);
    document.body.innerHTML = '<div id="root"><main></main></div>';
  });
  afterEach(() => {
    markOpening("");
    localStorage.clear();
    vi.useRealTimers();
  });

  it("is forgotten once the page has run on with it", () => {
    markOpening("/v/a.md");
    expect(localStorage.getItem(OPENING_NOTE_KEY)).toBe("/v/a.md");
    vi.advanceTimersByTime(SHOWN_AFTER_MS);
    expect(failedNote()).toBeNull();
  });

  it("counts as failed at every start when its showing never finished, until it shows", () => {
    markOpening("/v/a.md");
    // The page stopped here: no timer ran, the window loaded the page again.
    expect(failedNote()).toBe("/v/a.md");
    expect(failedNote()).toBe("/v/a.md");
    // Another note shown meanwhile changes nothing; the failed one shown at last clears it.
    markOpening("/v/b.md");
    vi.advanceTimersByTime(SHOWN_AFTER_MS);
    expect(failedNote()).toBe("/v/a.md");
    markOpening("/v/a.md");
    vi.advanceTimersByTime(SHOWN_AFTER_MS);
    expect(failedNote()).toBeNull();
  });

  const cases: { name: string; error: unknown; message?: string; emptyRoot?: boolean; reloads: boolean }[] = [
    { name: "a stack overflow", error: new RangeError("Maximum call stack size exceeded"), reloads: true },
    {
      name: "recursion named in the message",
      error: null,
      message: "InternalError: too much recursion",
      reloads: true,
    },
    { name: "a shell React took down", error: new Error("x is undefined"), emptyRoot: true, reloads: true },
    { name: "an error the page lives with", error: new Error("a diagram failed"), reloads: false },
  ];
  it.each(cases)("reloads the page on $name while a note is shown", ({ error, message, emptyRoot, reloads }) => {
    markOpening("/v/deep.md");
    if (emptyRoot) document.getElementById("root")!.replaceChildren();
    throwOnPage(error, message);
    vi.advanceTimersByTime(100);
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
    // Whatever the error, the mark stays until the note has shown for long enough.
    expect(localStorage.getItem(OPENING_NOTE_KEY)).toBe("/v/deep.md");
  });

  it("is no failure when the program ends in order while it is being shown", () => {
    markOpening("/v/a.md");
    endingInOrder();
    expect(failedNote()).toBeNull();
  });

  it("leaves errors alone while no note is being shown", () => {
    markOpening("/v/a.md");
    vi.advanceTimersByTime(SHOWN_AFTER_MS);
    throwOnPage(new RangeError("Maximum call stack size exceeded"));
    vi.advanceTimersByTime(100);
    expect(reload).not.toHaveBeenCalled();
  });
});

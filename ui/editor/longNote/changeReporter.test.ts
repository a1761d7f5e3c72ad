import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createChangeReporter,
  createNoteReporter,
  FRAME_REPORT_LIMIT_MS,
  LONG_NOTE_REPORT_DELAY_MS,
} from "./changeReporter";
import { LONG_NOTE_SIZE } from "./limits";
import { isEditWaiting, subscribeEditWaiting } from "../../layout/toolbarStatus";

beforeEach(() =>
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"],
  }),
);
afterEach(() => vi.useRealTimers());

function setUp(initialSize: number) {
  let version = 0;
  let size = initialSize;
  const write = vi.fn(() => `v${version}`);
  const deliver = vi.fn();
  const reporter = createChangeReporter(write, () => size, deliver);
  const edit = () => {
    version += 1;
    reporter.changed();
  };
  return { reporter, write, deliver, edit, resize: (next: number) => (size = next) };
}

describe("change reports", () => {
  it("a note of ordinary length is reported once painted, the changes of a frame together", () => {
    const { deliver, edit } = setUp(LONG_NOTE_SIZE);
    edit();
    edit();
    expect(deliver).not.toHaveBeenCalled();
    // A frame comes within 16 ms; the report is the task after it.
    vi.advanceTimersByTime(20);
    edit();
    vi.advanceTimersByTime(20);
    expect(deliver.mock.calls).toEqual([["v2"], ["v3"]]);
  });

  it("a report waiting for a frame goes out after the limit when no frame comes", () => {
    vi.stubGlobal("requestAnimationFrame", () => 0);
    try {
      const { deliver, edit } = setUp(10);
      edit();
      vi.advanceTimersByTime(FRAME_REPORT_LIMIT_MS - 1);
      expect(deliver).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(deliver.mock.calls).toEqual([["v1"]]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("a hidden page's changes are reported at once", () => {
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    try {
      const { deliver, edit } = setUp(10);
      edit();
      expect(deliver.mock.calls).toEqual([["v1"]]);
    } finally {
      visibility.mockRestore();
    }
  });

  it("flush delivers a report waiting for its frame, once", () => {
    const { reporter, deliver, edit } = setUp(10);
    edit();
    reporter.flush();
    expect(deliver.mock.calls).toEqual([["v1"]]);
    vi.advanceTimersByTime(10 * FRAME_REPORT_LIMIT_MS);
    expect(deliver).toHaveBeenCalledTimes(1);
  });

  it("a long note is reported once per pause, with the latest text", () => {
    const { deliver, write, edit } = setUp(LONG_NOTE_SIZE + 1);
    for (let i = 0; i < 5; i++) {
      edit();
      vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS - 1);
    }
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(deliver.mock.calls).toEqual([["v5"]]);
  });

  it("flush delivers a pending report at once, and nothing when none is pending", () => {
    const { reporter, deliver, edit } = setUp(LONG_NOTE_SIZE + 1);
    reporter.flush();
    edit();
    reporter.flush();
    expect(deliver.mock.calls).toEqual([["v1"]]);
    vi.advanceTimersByTime(10 * LONG_NOTE_REPORT_DELAY_MS);
    expect(deliver).toHaveBeenCalledTimes(1);
  });

  it("cancel drops a pending report", () => {
    const { reporter, deliver, edit } = setUp(LONG_NOTE_SIZE + 1);
    edit();
    reporter.cancel();
    vi.advanceTimersByTime(10 * LONG_NOTE_REPORT_DELAY_MS);
    expect(deliver).not.toHaveBeenCalled();
  });

  it("a note cut below the limit is reported at once, replacing the pending report", () => {
    const { deliver, edit, resize } = setUp(LONG_NOTE_SIZE + 1);
    edit();
    resize(10);
    edit();
    vi.advanceTimersByTime(10 * LONG_NOTE_REPORT_DELAY_MS);
    expect(deliver.mock.calls).toEqual([["v2"]]);
  });
});

describe("a long note's edit is shown as waiting from the first key, without writing the note", () => {
  it.each<[string, (r: ReturnType<typeof createChangeReporter>) => void, boolean]>([
    ["until the pause reports it", () => vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS), true],
    ["until a flush delivers it", (r) => r.flush(), true],
    ["until a take hands it to a save", (r) => void r.take(), false],
    ["until it is cancelled", (r) => r.cancel(), false],
  ])("%s", (_label, end, delivered) => {
    const { reporter, write, deliver, edit } = setUp(LONG_NOTE_SIZE + 1);
    const seen: boolean[] = [];
    const stop = subscribeEditWaiting(() => seen.push(isEditWaiting()));
    try {
      expect(isEditWaiting()).toBe(false);
      edit();
      expect(isEditWaiting()).toBe(true);
      expect(write).not.toHaveBeenCalled();
      edit();
      vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS - 1);
      expect(isEditWaiting()).toBe(true);
      end(reporter);
      expect(isEditWaiting()).toBe(false);
      expect(deliver).toHaveBeenCalledTimes(delivered ? 1 : 0);
      // Told once that an edit waits and once that it no longer does.
      expect(seen).toEqual([true, false]);
    } finally {
      stop();
    }
  });

  it("a note of ordinary length or a change that edits nothing is never shown as waiting", () => {
    const short = setUp(10);
    short.edit();
    expect(isEditWaiting()).toBe(false);
    const long = setUp(LONG_NOTE_SIZE + 1);
    long.reporter.changed(false);
    expect(isEditWaiting()).toBe(false);
    long.reporter.cancel();
  });
});

// A write done in `parts` runs; each run is one slice.
function jobOf(text: () => string, parts: number) {
  let runs = 0;
  return { run: (deadline: number) => ++runs >= parts || deadline === Infinity, text };
}

describe("a long note's report written a slice at a time", () => {
  function inParts(parts: number) {
    let version = 0;
    const deliver = vi.fn();
    const started = vi.fn();
    const reporter = createChangeReporter(
      () => `sync v${version}`,
      () => LONG_NOTE_SIZE + 1,
      deliver,
      () => {
        started();
        const written = `v${version}`;
        return jobOf(() => written, parts);
      },
    );
    const edit = () => {
      version += 1;
      reporter.changed();
    };
    return { reporter, deliver, started, edit };
  }

  it("goes out once its last slice is written, a task after another", () => {
    const { deliver, started, edit } = inParts(3);
    edit();
    vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS);
    expect(started).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(deliver).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(deliver.mock.calls).toEqual([["v1"]]);
  });

  it("a change meanwhile drops the write; the next pause writes the latest text", () => {
    const { deliver, started, edit } = inParts(3);
    edit();
    vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS);
    edit();
    vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS - 1);
    expect(deliver).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    vi.advanceTimersByTime(10);
    expect(started).toHaveBeenCalledTimes(2);
    expect(deliver.mock.calls).toEqual([["v2"]]);
  });

  it("a flush meanwhile delivers the text at once, and the write never goes out", () => {
    const { reporter, deliver, edit } = inParts(3);
    edit();
    vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS);
    reporter.flush();
    expect(deliver.mock.calls).toEqual([["sync v1"]]);
    vi.advanceTimersByTime(10 * LONG_NOTE_REPORT_DELAY_MS);
    expect(deliver).toHaveBeenCalledTimes(1);
  });

  it("a hidden page's report is written in one go", () => {
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    try {
      const { deliver, started, edit } = inParts(3);
      edit();
      vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS);
      expect(started).not.toHaveBeenCalled();
      expect(deliver.mock.calls).toEqual([["sync v1"]]);
    } finally {
      visibility.mockRestore();
    }
  });
});

describe("an opened note's reports", () => {
  type Step = "ask" | "edit" | "opened" | "flush" | "cancel" | "wait";
  const cases: { name: string; long: boolean; steps: Step[]; reports: string[]; inParts?: string[] }[] = [
    {
      name: "a short note's first report is the opened text, once painted",
      long: false,
      steps: ["ask", "wait", "opened", "wait", "edit", "wait"],
      reports: ["opened", "v1"],
    },
    // A key typed before the first frame is an edit: it never counts as the note as opened.
    {
      name: "a short note's edit before it is painted has the opened text reported first",
      long: false,
      steps: ["ask", "edit", "wait", "opened", "wait"],
      reports: ["opened", "v1"],
    },
    {
      name: "a long note's first report waits until it is open",
      long: true,
      steps: ["ask", "wait", "opened", "wait"],
      reports: ["opened"],
    },
    {
      name: "an edit before that has the opened text reported first",
      long: true,
      steps: ["ask", "edit", "wait", "opened", "wait"],
      reports: ["opened", "v1"],
    },
    {
      name: "an edit before anything was asked, too",
      long: true,
      steps: ["edit", "opened", "wait"],
      reports: ["opened", "v1"],
    },
    {
      name: "a flush delivers the first report",
      long: true,
      steps: ["ask", "flush", "opened", "wait"],
      reports: ["opened"],
    },
    {
      name: "once open, a report asked for is the opened text, then the current one",
      long: true,
      steps: ["opened", "ask", "ask", "wait"],
      reports: ["opened", "v0"],
    },
    // The editor is gone: a write of the opened text still under way never goes out.
    {
      name: "nothing after cancel",
      long: true,
      steps: ["ask", "edit", "cancel", "opened", "wait"],
      reports: ["opened"],
      inParts: [],
    },
  ];
  const both = cases.flatMap((c) => [
    { ...c, parts: 1 },
    { ...c, name: `${c.name}, written in parts`, parts: 3, reports: c.inParts ?? c.reports },
  ]);
  it.each(both)("$name", ({ long, steps, reports, parts }) => {
    let version = 0;
    const deliver = vi.fn();
    const reporter = createNoteReporter({
      long,
      writeOpened: () => "opened",
      writeOpenedInParts: () => jobOf(() => "opened", parts),
      write: () => `v${version}`,
      size: () => (long ? LONG_NOTE_SIZE + 1 : 10),
      deliver,
    });
    for (const step of steps) {
      if (step === "ask") reporter.changed(false);
      else if (step === "edit") {
        version += 1;
        reporter.changed(true);
      } else if (step === "opened") reporter.opened();
      else if (step === "flush") reporter.flush();
      else if (step === "cancel") reporter.cancel();
      else vi.advanceTimersByTime(LONG_NOTE_REPORT_DELAY_MS);
    }
    expect(deliver.mock.calls.map(([text]) => text)).toEqual(reports);
  });
});

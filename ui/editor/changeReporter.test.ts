import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createChangeReporter, LONG_NOTE_REPORT_DELAY_MS, LONG_NOTE_SIZE } from "./changeReporter";

beforeEach(() => vi.useFakeTimers());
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
  it("a note of ordinary length is reported at every change", () => {
    const { deliver, edit } = setUp(LONG_NOTE_SIZE);
    edit();
    edit();
    expect(deliver.mock.calls).toEqual([["v1"], ["v2"]]);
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

import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultAutoSaveIntervalMs, useAutoSave } from "./useAutoSave";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

type Props = { dirty: boolean; save: () => unknown; interval?: number };

function mount(initial: Props) {
  return renderHook(({ dirty, save, interval }: Props) => useAutoSave(dirty, save, interval), {
    initialProps: initial,
  });
}

describe("useAutoSave", () => {
  it("saves once, one interval after the note became dirty; edits do not restart it", async () => {
    const save = vi.fn();
    const hook = mount({ dirty: true, save, interval: 1000 });
    await vi.advanceTimersByTimeAsync(600);
    hook.rerender({ dirty: true, save, interval: 1000 });
    await vi.advanceTimersByTimeAsync(399);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save).toHaveBeenCalledTimes(1);
    hook.rerender({ dirty: false, save, interval: 1000 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("calls the latest save function", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const hook = mount({ dirty: true, save: first, interval: 500 });
    hook.rerender({ dirty: true, save: latest, interval: 500 });
    await vi.advanceTimersByTimeAsync(500);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });

  it.each([0, -1])("is off with the interval %i", async (interval) => {
    const save = vi.fn();
    mount({ dirty: true, save, interval });
    await vi.advanceTimersByTimeAsync(10 * defaultAutoSaveIntervalMs);
    expect(save).not.toHaveBeenCalled();
  });

  it("defaults to one minute", async () => {
    const save = vi.fn();
    mount({ dirty: true, save });
    await vi.advanceTimersByTimeAsync(59_999);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: "a rejected save", fail: () => Promise.reject(new Error("disk full")) },
    {
      name: "a save that throws",
      fail: () => {
        throw new Error("disk full");
      },
    },
    { name: "a save that leaves the note dirty", fail: () => Promise.resolve(false) },
  ])("tries again one interval after $name", async ({ fail }) => {
    const save = vi.fn(fail);
    const hook = mount({ dirty: true, save, interval: 1000 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(save).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(save).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(save).toHaveBeenCalledTimes(2);
    hook.rerender({ dirty: false, save, interval: 1000 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(save).toHaveBeenCalledTimes(2);
  });

  it("does not start a second save while one is still running", async () => {
    let finish: () => void = () => undefined;
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    mount({ dirty: true, save, interval: 100 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(save).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(100);
    expect(save).toHaveBeenCalledTimes(2);
  });

  it("a new interval restarts the period", async () => {
    const save = vi.fn();
    const hook = mount({ dirty: true, save, interval: 1000 });
    await vi.advanceTimersByTimeAsync(900);
    hook.rerender({ dirty: true, save, interval: 300 });
    await vi.advanceTimersByTimeAsync(299);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("stops on unmount", async () => {
    const save = vi.fn();
    const hook = mount({ dirty: true, save, interval: 1000 });
    hook.unmount();
    await vi.advanceTimersByTimeAsync(5000);
    expect(save).not.toHaveBeenCalled();
  });
});

import { act, cleanup, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../native/bridge";
import { bootShell, entry, mountShell } from "../testing/appShellHarness";
import { Failure } from "../testing/fakeTransport";

vi.mock("../editor/NoteEditor", async () => {
  const fake = await import("../testing/FakeNoteEditor");
  return { NoteEditor: fake.FakeNoteEditor, takeEditorText: fake.takeEditorText };
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
  vi.useRealTimers();
});

const A = entry("a.md");
const B = entry("分类/b.md");

const bootWithA = () => bootShell([A, B], A.path, "# a\n");

describe("the shell", () => {
  it("runs once under strict mode and subscribes to each event once", async () => {
    const { bridge } = await bootWithA();
    expect(bridge.calls.filter(([cmd]) => cmd === "load_config")).toHaveLength(1);
    expect(bridge.listening()).toEqual([
      "app://prepare-exit",
      "app://window-hide",
      "note://file-changed",
      "open-file",
      "vault://tree-changed",
      "window://drag-drop",
      "window://drag-enter",
      "window://drag-leave",
    ]);
  });
});

describe("shortcuts", () => {
  it.each([
    ["s", { ctrlKey: true }, true],
    ["P", { metaKey: true, shiftKey: true }, true],
    ["n", { ctrlKey: true, altKey: true }, true],
    ["s", {}, false],
    ["x", { ctrlKey: true }, false],
  ])("%s %j suppresses the default: %s", async (key, init, suppressed) => {
    await bootWithA();
    const event = new KeyboardEvent("keydown", { key, cancelable: true, ...init });
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(suppressed);
  });

  it("Ctrl+S with no note open does nothing", async () => {
    const { bridge } = mountShell();
    await bridge.play([
      ["load_config", {}, new Failure("配置文件损坏")],
      ["take_opened_files", {}, []],
    ]);
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await bridge.idle();
  });
});

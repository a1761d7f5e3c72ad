import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../native/bridge";
import { at, bootShell, config, entry, openSteps, refreshSteps, statusOf, VAULT } from "../../testing/appShellHarness";
import { type Step } from "../../testing/fakeTransport";

vi.mock("../../editor/NoteEditor", async () => {
  const fake = await import("../../testing/FakeNoteEditor");
  return { NoteEditor: fake.FakeNoteEditor, takeEditorText: fake.takeEditorText };
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
  vi.useRealTimers();
});

const A = entry("a.md");
const B = entry("分类/b.md");
const booted = config({ last_opened_file: A.path, recent_files: [A.path] });

const bootWithA = () => bootShell([A, B], A.path, "# a\n");

describe("files handed over by the operating system", () => {
  const imported = (source: string): Step[] => [
    ["take_opened_files", {}, []],
    ["import_external_markdown", { vaultPath: VAULT, sourcePath: source }, at("x.md")],
    ...refreshSteps([A, B, entry("x.md")], { "": ["a.md", "分类"] }, { "": ["a.md", "分类", "x.md"], 分类: ["b.md"] }),
    ...openSteps(at("x.md"), "# x\n", booted),
  ];

  it("the same file twice within 500 ms is imported once; later it is handled again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { bridge, container } = await bootWithA();
    bridge.emit("open-file", ["/外面/x.md"]);
    await bridge.play(imported("/外面/x.md"));
    expect(statusOf(container)).toBe("x.md · 已全部保存");
    bridge.emit("open-file", [" /外面/X.md"]);
    await act(async () => vi.advanceTimersByTime(499));
    bridge.emit("open-file", ["/外面/x.md"]);
    await bridge.idle();
    await act(async () => vi.advanceTimersByTime(1));
    bridge.emit("open-file", ["/外面/x.md", "/外面/y.md"]);
    const again = await bridge.next();
    expect(again.cmd).toBe("take_opened_files");
  });

  it.each([[[]], [[""]], [null], ["/x.md"]])("a payload without a first path (%j) is ignored", async (payload) => {
    const { bridge } = await bootWithA();
    bridge.emit("open-file", payload);
    await bridge.idle();
  });
});

import { act, cleanup, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  at,
  bootShell,
  editorOf,
  entry,
  errorOf,
  mountShell,
  saveStep,
  savedAs,
  statusOf,
  type,
  VAULT,
} from "../testing/appShellHarness";
import { heldBack } from "../testing/FakeNoteEditor";
import { Failure, installFakeTransport, type Step } from "../testing/fakeTransport";
import { setTransport } from "../native/bridge";
import { useAppLifecycleEvents, type AppLifecycleHandlers } from "./lifecycle";

vi.mock("../editor/NoteEditor", async () => {
  const fake = await import("../testing/FakeNoteEditor");
  return { NoteEditor: fake.FakeNoteEditor, takeEditorText: fake.takeEditorText };
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

const A = entry("a.md");
const B = entry("分类/b.md");

const bootWithA = () => bootShell([A, B], A.path, "# a\n");

function Subscriber(props: AppLifecycleHandlers) {
  useAppLifecycleEvents(props);
  return null;
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

describe("useAppLifecycleEvents", () => {
  it("subscribes once to each event, also in strict mode and across re-renders", async () => {
    const fake = installFakeTransport();
    const { rerender } = render(
      <StrictMode>
        <Subscriber onHide={() => undefined} onPrepareExit={() => undefined} />
      </StrictMode>,
    );
    await settle();
    rerender(
      <StrictMode>
        <Subscriber onHide={() => undefined} onPrepareExit={() => undefined} />
      </StrictMode>,
    );
    await settle();
    const listens = fake.calls.filter(([cmd]) => cmd === "service:event.listen").length;
    const unlistens = fake.calls.filter(([cmd]) => cmd === "service:event.unlisten").length;
    expect(listens - unlistens).toBe(2);
  });

  it("hide calls the latest onHide; nothing else is sent", async () => {
    const fake = installFakeTransport();
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<Subscriber onHide={first} onPrepareExit={() => undefined} />);
    await settle();
    rerender(<Subscriber onHide={latest} onPrepareExit={() => undefined} />);
    fake.emit("app://window-hide");
    await settle();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
    expect(fake.commands()).toEqual([]);
  });

  it.each([
    ["succeeds", () => Promise.resolve()],
    ["fails", () => Promise.reject("写入文件失败: 磁盘已满")],
  ])("prepare-exit awaits onPrepareExit, then exits when the save %s", async (_label, save) => {
    const fake = installFakeTransport();
    let finish: () => void = () => undefined;
    const onPrepareExit = vi.fn(
      () => new Promise<void>((resolve, reject) => (finish = () => save().then(resolve, reject))),
    );
    render(<Subscriber onHide={() => undefined} onPrepareExit={onPrepareExit} />);
    await settle();
    fake.emit("app://prepare-exit");
    await settle();
    expect(onPrepareExit).toHaveBeenCalledTimes(1);
    expect(fake.commands()).toEqual([]);
    await act(async () => finish());
    await settle();
    expect(fake.commands()).toEqual([["exit_app", {}]]);
  });

  it("stops listening when the component goes away", async () => {
    const fake = installFakeTransport();
    const onHide = vi.fn();
    const { unmount } = render(<Subscriber onHide={onHide} onPrepareExit={() => undefined} />);
    await settle();
    unmount();
    fake.emit("app://window-hide");
    fake.emit("app://prepare-exit");
    await settle();
    expect(onHide).not.toHaveBeenCalled();
    expect(fake.commands()).toEqual([]);
  });
});

describe("window life cycle", () => {
  it("hiding with changes writes the note", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "隐藏前");
    bridge.emit("app://window-hide");
    await bridge.play([saveStep(A.path, "隐藏前")]);
    await bridge.idle();
  });

  it("hiding hands over a held-back change without taking the editor's focus", async () => {
    const { bridge, container } = await bootWithA();
    const editor = editorOf(container)!;
    editor.focus();
    const handedOver = vi.fn();
    heldBack.take = handedOver;
    bridge.emit("app://window-hide");
    await bridge.idle();
    heldBack.take = null;
    expect(handedOver).toHaveBeenCalledTimes(1);
    // Keys still on their way reach the editor.
    expect(document.activeElement).toBe(editor);
  });

  it("changes landing while the window is hidden are written one after another", async () => {
    const { bridge, container } = await bootWithA();
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    try {
      bridge.emit("app://window-hide");
      await bridge.idle();
      await type(container, "x");
      const first = await bridge.next();
      expect([first.cmd, first.args.content]).toEqual(["save_note", "x"]);
      await type(container, "xy");
      await type(container, "xyz");
      await bridge.idle();
      first.reply(savedAs(A.path));
      await bridge.play([saveStep(A.path, "xyz")]);
      await bridge.idle();
      expect(statusOf(container)).toBe("a.md · 已全部保存");
    } finally {
      visibility.mockRestore();
    }
  });

  it.each([
    ["an unchanged note writes nothing", null, []],
    ["a changed note is saved", "# a 改", [saveStep(A.path, "# a 改")]],
  ] as [string, string | null, Step[]][])("quit with %s, then exits", async (_name, typed, saves) => {
    const { bridge, container } = await bootWithA();
    if (typed !== null) await type(container, typed);
    bridge.emit("app://prepare-exit");
    await bridge.play([...saves, ["exit_app", {}, null]]);
    await bridge.idle();
  });

  it("quit with a failing save shows the window and the error; the second quit exits", async () => {
    const shell = await bootWithA();
    await type(shell.container, "未保存");
    shell.bridge.emit("app://prepare-exit");
    await shell.bridge.play([["save_note", undefined, new Failure("磁盘已满")]]);
    await shell.bridge.idle();
    expect(errorOf(shell.container)).toBe("磁盘已满");
    expect(shell.shown()).toBe(1);
    shell.bridge.emit("app://prepare-exit");
    // The text that could not be saved is kept beside the note before the program ends.
    await shell.bridge.play([
      ["save_note", undefined, new Failure("磁盘已满")],
      [
        "save_note_copy",
        { path: A.path, content: "未保存", label: "未保存的修改", vaultPath: VAULT },
        at("a（未保存的修改）.md"),
      ],
      ["exit_app", {}, null],
    ]);
  });

  it("quit with no note open exits without writing", async () => {
    const { bridge } = mountShell();
    await bridge.play([
      ["load_config", {}, new Failure("配置文件损坏")],
      ["take_opened_files", {}, []],
    ]);
    bridge.emit("app://prepare-exit");
    await bridge.play([["exit_app", {}, null]]);
  });
});

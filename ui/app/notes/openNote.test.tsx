import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../native/bridge";
import {
  bootShell,
  bootSteps,
  VAULT,
  versionOf,
  click,
  config,
  editorOf,
  entry,
  errorOf,
  mountShell,
  openSteps,
  opened,
  press,
  refreshSteps,
  agreeingOrder,
  saveStep,
  savedAs,
  settle,
  statusOf,
  type,
} from "../../testing/appShellHarness";
import { drawn, heldBack, lastBuiltReport } from "../../testing/FakeNoteEditor";
import { Failure } from "../../testing/fakeTransport";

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

const NEW = "v:new";

const bootWithA = () => bootShell([A, B], A.path, "# a\n");
const refresh = (files: ReturnType<typeof entry>[]) => refreshSteps(files, agreeingOrder(files));

describe("open and save", () => {
  it("opening a note does not mark it changed: nothing is written on hide", async () => {
    const { bridge, container } = await bootWithA();
    expect(editorOf(container)).toHaveValue("# a\n");
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    bridge.emit("app://window-hide");
    await bridge.idle();
  });

  it("selecting the open note does nothing; another note is opened and remembered", async () => {
    const { bridge, container } = await bootWithA();
    await click(container.querySelector(`[data-tree-file-path="${A.path}"]`));
    await bridge.idle();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play(openSteps(B.path, "# b\n", booted));
    expect(statusOf(container)).toBe("分类/b.md · 已全部保存");
    expect(editorOf(container)).toHaveValue("# b\n");
  });

  it("typing renders the shell when the note becomes changed, not at every key; the save is of the last text", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    expect(statusOf(container)).toBe("a.md · 有未保存的更改");
    const before = drawn.count;
    await type(container, "# a 改改");
    await type(container, "# a 改改改");
    expect(drawn.count).toBe(before);
    await press("s");
    await bridge.play([saveStep(A.path, "# a 改改改")]);
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    // Typing back to the saved text makes the note unchanged again.
    await type(container, "# a 改");
    await type(container, "# a 改改改");
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it("a save first takes the change the editor has not reported yet", async () => {
    const { bridge, container } = await bootWithA();
    // The real editor hands a pending report over when the controller asks it to.
    heldBack.take = () => "# a 未报";
    try {
      await press("s");
      await bridge.play([saveStep(A.path, "# a 未报")]);
      expect(statusOf(container)).toBe("a.md · 已全部保存");
    } finally {
      heldBack.take = null;
    }
  });

  it("a late report of the note switched away from leaves the open note alone", async () => {
    const { bridge, container } = await bootWithA();
    const reportOfA = lastBuiltReport();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play(openSteps(B.path, "# b\n", booted));
    await act(async () => reportOfA("# a 迟到"));
    expect(statusOf(container)).toBe("分类/b.md · 已全部保存");
    bridge.emit("app://window-hide");
    await bridge.idle();
  });

  it("opening another note first writes the changed one", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    expect(statusOf(container)).toBe("a.md · 有未保存的更改");
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play([saveStep(A.path, "# a 改"), ...openSteps(B.path, "# b\n", booted)]);
    await bridge.idle();
  });

  it("a failing write keeps the previous note open and changed", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play([["save_note", undefined, new Failure("写入文件失败: 磁盘已满")]]);
    await bridge.idle();
    expect(errorOf(container)).toBe("写入文件失败: 磁盘已满");
    expect(statusOf(container)).toBe("a.md · 有未保存的更改");
  });

  it("Ctrl+S writes nothing for a note the user has not changed; a failure shows and the note stays changed", async () => {
    const { bridge, container } = await bootWithA();
    await press("s");
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    await type(container, "# a 新");
    await press("S", { metaKey: true, shiftKey: true });
    await bridge.play([saveStep(A.path, "# a 新", new Failure("没有权限"))]);
    expect(errorOf(container)).toBe("没有权限");
    expect(statusOf(container)).toBe("a.md · 有未保存的更改");
    await press("s");
    await bridge.play([["save_note", undefined, savedAs(A.path)]]);
    expect(errorOf(container)).toBeNull();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it("text typed while a save runs stays unsaved", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "one");
    await press("s");
    const write = await bridge.next();
    await type(container, "one two");
    await act(async () => write.reply(null));
    await settle();
    expect(statusOf(container)).toBe("a.md · 有未保存的更改");
  });

  it("a save that ends after another note opened does not mark that note saved", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    await press("s");
    const first = await bridge.next();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play([saveStep(A.path, "# a 改")]);
    await bridge.play(openSteps(B.path, "# b\n", booted));
    await type(container, "# b 改");
    await act(async () => first.reply(savedAs(A.path)));
    await settle();
    expect(statusOf(container)).toBe("分类/b.md · 有未保存的更改");
  });

  it("two opens in the same millisecond still rebuild the editor", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: 1_000 });
    const { bridge, container } = await bootWithA();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play(openSteps(B.path, "# b\n", booted));
    await click(container.querySelector(`[data-tree-file-path="${A.path}"]`));
    await bridge.play(
      openSteps(A.path, "# a 新\n", { ...booted, last_opened_file: B.path, recent_files: [B.path, A.path] }),
    );
    expect(editorOf(container)).toHaveValue("# a 新\n");
  });

  it("autosave writes once an interval after the note became changed", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { bridge, container } = await bootWithA();
    await type(container, "x");
    await act(async () => vi.advanceTimersByTime(59_000));
    await type(container, "xy");
    await bridge.idle();
    await act(async () => vi.advanceTimersByTime(1_000));
    await bridge.play([saveStep(A.path, "xy")]);
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });
});

describe("saving: what the save and the open record", () => {
  it("a save whose write-back failed marks the note saved and shows why", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    await press("s");
    await bridge.play([saveStep(A.path, "# a 改", savedAs(A.path, "同步源文件失败: No space left on device"))]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    expect(errorOf(container)).toBe("同步源文件失败: No space left on device");
  });

  it("a save whose source could not be written keeps the note changed, and the next save tries again", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    await press("s");
    const failed = { ...savedAs(A.path, "同步源文件失败: Permission denied"), writeBackRetry: true };
    await bridge.play([saveStep(A.path, "# a 改", failed)]);
    await bridge.idle();
    expect(statusOf(container)).not.toContain("已全部保存");
    expect(errorOf(container)).toBe("同步源文件失败: Permission denied");
    await press("s");
    await bridge.play([saveStep(A.path, "# a 改")]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it("another program's text written during the save is kept as a copy, and the user told where", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    await press("s");
    const copy = `${VAULT}/a（其他程序的版本）.md`;
    await bridge.play([
      saveStep(A.path, "# a 改", { ...savedAs(A.path), otherCopies: [copy] }),
      ...refresh([A, entry("a（其他程序的版本）.md"), B]),
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    expect(container.querySelector(".editor-status-banner")).toHaveTextContent(
      "保存时其他程序也改了这篇笔记；它的版本已另存为「a（其他程序的版本）.md」",
    );
  });

  it("an imported note whose source changed while it was not open takes the source's text when opened", async () => {
    const { bridge, container } = await bootWithA();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    const ahead = `${versionOf(B.path)}|unsynced`;
    await bridge.play([
      ["read_note", { path: B.path, vaultPath: VAULT }, { content: "# b 旧\n", version: ahead }],
      ["check_note", { path: B.path, vaultPath: VAULT, version: ahead }, { state: "changed", version: NEW }],
      [
        "save_config",
        { config: { ...config(), vault_path: VAULT, last_opened_file: B.path, recent_files: [B.path, A.path] } },
        null,
      ],
      ["read_note", { path: B.path, vaultPath: VAULT }, { content: "# b 源文件的新文字\n", version: NEW }],
    ]);
    await bridge.idle();
    await act(async () => settle());
    expect(editorOf(container)).toHaveValue("# b 源文件的新文字\n");
    expect(statusOf(container)).toBe("分类/b.md · 已全部保存");
    expect(container.querySelector(".editor-status-banner")).toHaveTextContent("笔记已被其他程序修改，已重新载入");
  });

  it("an imported note changed on both sides while it was not open shows the source's text and says where its own went", async () => {
    const { bridge, container } = await bootWithA();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    const ahead = `${versionOf(B.path)}|unsynced`;
    const kept = entry("分类/b（笔记库中的版本）.md");
    await bridge.play([
      ["read_note", { path: B.path, vaultPath: VAULT }, { content: "# b 同步来的\n", version: ahead }],
      [
        "check_note",
        { path: B.path, vaultPath: VAULT, version: ahead },
        { state: "changed", version: NEW, otherCopies: [kept.path] },
      ],
      [
        "save_config",
        { config: { ...config(), vault_path: VAULT, last_opened_file: B.path, recent_files: [B.path, A.path] } },
        null,
      ],
      ["read_note", { path: B.path, vaultPath: VAULT }, { content: "# b 源文件的新文字\n", version: NEW }],
      ...refresh([A, B, kept]),
    ]);
    await bridge.idle();
    await act(async () => settle());
    expect(editorOf(container)).toHaveValue("# b 源文件的新文字\n");
    expect(container.querySelector(".editor-status-banner")).toHaveTextContent(
      "源文件和这篇笔记都被其他程序改过：已载入源文件的内容，笔记原来的内容已另存为「b（笔记库中的版本）.md」",
    );
  });

  it("two notes opened in quick succession are both recorded as recent", async () => {
    const C = entry("c.md");
    const shell = mountShell();
    const start = config({ last_opened_file: A.path, recent_files: [A.path] });
    await shell.bridge.play(bootSteps([A, B, C], A.path, "# a\n", start));
    await shell.bridge.idle();
    await click(shell.container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await click(shell.container.querySelector(`[data-tree-file-path="${C.path}"]`));
    const withVault = { ...start, vault_path: VAULT };
    await shell.bridge.play([
      ["read_note", { path: B.path, vaultPath: VAULT }, opened(B.path, "# b\n")],
      ["read_note", { path: C.path, vaultPath: VAULT }, opened(C.path, "# c\n")],
      ["save_config", { config: { ...withVault, last_opened_file: B.path, recent_files: [B.path, A.path] } }, null],
      [
        "save_config",
        { config: { ...withVault, last_opened_file: C.path, recent_files: [C.path, B.path, A.path] } },
        null,
      ],
    ]);
    await shell.bridge.idle();
    await act(async () => settle());
    expect(statusOf(shell.container)).toBe("c.md · 已全部保存");
  });
});

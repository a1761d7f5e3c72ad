import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../native/bridge";
import {
  agreeingOrder,
  bootShell,
  click,
  editorOf,
  entry,
  errorOf,
  opened,
  press,
  refreshSteps,
  saveStep,
  statusOf,
  type,
  VAULT,
  versionOf,
} from "../testing/appShellHarness";
import { Failure, type Step } from "../testing/fakeTransport";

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
const FILES = [A, B];
const NEW = "v:new";
const RESCUED = "/home/u/.local/share/com.velmora.inkforge/recovery/a（2026-12-18 02.15.30）.md";
const FULL = new Failure("写入失败: No space left on device");

const bootWithA = (atOnce: Record<string, unknown> = {}) => bootShell(FILES, A.path, "# a\n", atOnce);
const button = (name: string) => screen.getByRole("button", { name });
const dialogTitle = () => document.querySelector("#disk-change-title")?.textContent ?? null;
const bannerOf = (container: HTMLElement) => container.querySelector(".editor-status-message")?.textContent ?? "";
const refresh = () => refreshSteps(FILES, agreeingOrder(FILES));
const copyStep = (content: string, label: string, answer: unknown): Step => [
  "save_note_copy",
  { path: A.path, content, label, vaultPath: VAULT },
  answer,
];
const rescueStep = (content: string, answer: unknown = RESCUED): Step => [
  "save_recovery_copy",
  { path: A.path, content },
  answer,
];

async function bothChanged() {
  const shell = await bootWithA();
  await type(shell.container, "# a 我的");
  await press("s");
  await shell.bridge.play([saveStep(A.path, "# a 我的", { state: "changed", version: NEW })]);
  await shell.bridge.idle();
  expect(dialogTitle()).toBe("笔记已在其他程序中修改");
  return shell;
}

describe("a conflict whose copy the note's folder refuses (full, read-only)", () => {
  it("采用文件中的内容: the user's text goes to a recovery file, whose full path is shown", async () => {
    const { bridge, container } = await bothChanged();
    await click(button("采用文件中的内容"));
    await bridge.play([
      ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
      copyStep("# a 我的", "未保存的修改", FULL),
      rescueStep("# a 我的"),
      ...refresh(),
    ]);
    await bridge.idle();
    expect(dialogTitle()).toBeNull();
    expect(editorOf(container)).toHaveValue("# 外部\n");
    expect(bannerOf(container)).toBe(`已载入文件中的内容；你的修改无法另存在笔记旁，已保存到：${RESCUED}`);
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it("保留我的修改: the other program's text goes to a recovery file, the user's to the note", async () => {
    const { bridge, container } = await bothChanged();
    await click(button("保留我的修改"));
    await bridge.play([
      ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
      copyStep("# 外部\n", "其他程序的版本", FULL),
      rescueStep("# 外部\n"),
      [
        "save_note",
        { path: A.path, content: "# a 我的", vaultPath: VAULT, version: NEW },
        {
          state: "saved",
          version: "v:mine",
          writeBackError: null,
        },
      ],
      ...refresh(),
    ]);
    await bridge.idle();
    expect(dialogTitle()).toBeNull();
    expect(bannerOf(container)).toBe(`已保留你的修改；文件中的内容无法另存在笔记旁，已保存到：${RESCUED}`);
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it("保留我的修改 whose write then fails: the question stays, and where the file's text went is said", async () => {
    const { bridge, container } = await bothChanged();
    await click(button("保留我的修改"));
    await bridge.play([
      ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
      copyStep("# 外部\n", "其他程序的版本", FULL),
      rescueStep("# 外部\n"),
      ["save_note", { path: A.path, content: "# a 我的", vaultPath: VAULT, version: NEW }, FULL],
      [
        "check_note",
        { path: A.path, vaultPath: VAULT, version: versionOf(A.path) },
        { state: "changed", version: NEW },
      ],
    ]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记已在其他程序中修改");
    expect(errorOf(container)).toBe(FULL.message);
    expect(bannerOf(container)).toBe(`文件中的内容已保存到：${RESCUED}`);
    expect(editorOf(container)).toHaveValue("# a 我的");
  });

  it("with no recovery file possible either, the question stays with the reason", async () => {
    const { bridge, container } = await bothChanged();
    await click(button("采用文件中的内容"));
    await bridge.play([
      ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
      copyStep("# a 我的", "未保存的修改", FULL),
      rescueStep("# a 我的", new Failure("创建目录失败: Read-only file system")),
      [
        "check_note",
        { path: A.path, vaultPath: VAULT, version: versionOf(A.path) },
        { state: "changed", version: NEW },
      ],
    ]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记已在其他程序中修改");
    expect(errorOf(container)).toBe("创建目录失败: Read-only file system");
    expect(editorOf(container)).toHaveValue("# a 我的");
  });
});

describe("quitting with text that cannot be saved", () => {
  async function vaultGone() {
    const shell = await bootWithA();
    await type(shell.container, "# a 我的");
    await press("s");
    await shell.bridge.play([saveStep(A.path, "# a 我的", { state: "vaultMissing" })]);
    await click(button("知道了"));
    return shell;
  }

  it("the first quit shows the window and the question again; the second keeps the text for recovery, then exits", async () => {
    const { bridge, container, shown } = await vaultGone();
    bridge.emit("app://prepare-exit");
    await bridge.idle();
    expect(shown()).toBe(1);
    expect(dialogTitle()).toBe("笔记库文件夹已不存在");
    bridge.emit("app://prepare-exit");
    await bridge.play([rescueStep("# a 我的"), ["exit_app", {}, null]]);
    expect(bannerOf(container)).toBe(`未能写入的文字已保存到：${RESCUED}`);
  });

  it("a termination signal waits for no one: the text is kept at once, then the program exits", async () => {
    const { bridge } = await vaultGone();
    bridge.emit("app://prepare-exit", { terminating: true });
    await bridge.play([rescueStep("# a 我的"), ["exit_app", {}, null]]);
  });

  it("a full disk: beside the note refused, kept for recovery; kept nowhere, the program does not end", async () => {
    const { bridge, container, shown } = await bootWithA();
    await type(container, "# a 我的");
    bridge.emit("app://prepare-exit");
    await bridge.play([saveStep(A.path, "# a 我的", FULL)]);
    await bridge.idle();
    expect(shown()).toBe(1);
    bridge.emit("app://prepare-exit");
    await bridge.play([
      saveStep(A.path, "# a 我的", FULL),
      copyStep("# a 我的", "未保存的修改", FULL),
      rescueStep("# a 我的", FULL),
    ]);
    await bridge.idle();
    expect(shown()).toBe(2);
    expect(errorOf(container)).toBe(`未能保存的修改无处可存：${FULL.message}`);
    bridge.emit("app://prepare-exit");
    await bridge.play([
      saveStep(A.path, "# a 我的", FULL),
      copyStep("# a 我的", "未保存的修改", FULL),
      rescueStep("# a 我的"),
      ["exit_app", {}, null],
    ]);
  });
});

describe("a vault switch away from a vault folder that is gone", () => {
  it("keeps the text for recovery, tells where, and switches", async () => {
    const OTHER = "/home/u/其他";
    const inOther = { path: `${OTHER}/c.md`, relative: "c.md" };
    const { bridge, container } = await bootWithA();
    await type(container, "# a 我的");
    await press("s");
    await bridge.play([saveStep(A.path, "# a 我的", { state: "vaultMissing" })]);
    await click(button("知道了"));
    await click([...container.querySelectorAll("button")].find((b) => b.textContent === "更换目录")!);
    await bridge.play([
      ["service:dialog.open", undefined, OTHER],
      rescueStep("# a 我的"),
      ["resolve_vault_path", { vaultPath: OTHER }, OTHER],
      ["list_vault_files", { vaultPath: OTHER }, { files: [inOther], folders: [] }],
      ["load_vault_order", { vaultPath: OTHER }, { "": ["c.md"] }],
      ["read_note", { path: inOther.path, vaultPath: OTHER }, opened(inOther.path, "# c\n")],
      ["save_config", undefined, null],
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("c.md · 已全部保存");
    expect(bannerOf(container)).toContain(RESCUED);
  });
});

describe("at the next start", () => {
  it("tells of the recovery files the user has not opened or removed", async () => {
    const older = RESCUED.replace("02.15.30", "01.00.00");
    const { container } = await bootWithA({ list_recovery_files: [{ path: older }, { path: RESCUED }] });
    await act(async () => undefined);
    expect(bannerOf(container)).toContain(`上次未能保存的文字在：${RESCUED}（另有 1 个，在同一文件夹中）`);
  });

  it("says nothing when there are none", async () => {
    const { container } = await bootWithA();
    expect(bannerOf(container)).toBe("");
  });
});

import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../native/bridge";
import {
  at,
  bootShell,
  click,
  editorOf,
  entry,
  errorOf,
  opened,
  press,
  refreshSteps,
  agreeingOrder,
  saveStep,
  savedAs,
  statusOf,
  type,
  VAULT,
  versionOf,
} from "../../testing/appShellHarness";
import { Failure, type Step } from "../../testing/fakeTransport";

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
const FILES = [A, B];
const NEW = "v:new";

const bootWithA = () => bootShell(FILES, A.path, "# a\n");

const changedOnDisk = (path = A.path) => ({ state: "changed", version: NEW, path });
const check = (answer: unknown): Step => [
  "check_note",
  { path: A.path, vaultPath: VAULT, version: versionOf(A.path) },
  answer,
];
const refresh = (files = FILES) => refreshSteps(files, agreeingOrder(files));
// Looked for elsewhere in the vault first: not found.
const notMoved = (path = A.path): Step => [
  "find_moved_note",
  { path, vaultPath: VAULT, version: versionOf(path), movedTo: null },
  null,
];
const button = (name: string) => screen.getByRole("button", { name });
const dialogTitle = () => document.querySelector("#disk-change-title")?.textContent ?? null;

describe("the open note changed by another program", () => {
  it("without unsaved changes it is read again, with a short notice", async () => {
    const { bridge, container } = await bootWithA();
    bridge.emit("note://file-changed", { path: A.path });
    await bridge.play([
      check(changedOnDisk()),
      ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
    ]);
    await bridge.idle();
    expect(editorOf(container)).toHaveValue("# 外部\n");
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    expect(container.querySelector(".editor-status-banner")).toHaveTextContent("笔记已被其他程序修改，已重新载入");
    expect(dialogTitle()).toBeNull();
    // The next save goes over the version just read.
    await type(container, "# 外部 改");
    await press("s");
    await bridge.play([
      ["save_note", { path: A.path, content: "# 外部 改", vaultPath: VAULT, version: NEW }, savedAs(A.path)],
    ]);
  });

  it("its own saves, and reports for a note left, change nothing", async () => {
    const { bridge, container } = await bootWithA();
    bridge.emit("note://file-changed", { path: B.path });
    await bridge.idle();
    bridge.emit("note://file-changed", { path: A.path });
    await bridge.play([check({ state: "same", version: versionOf(A.path) })]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it.each([
    ["保留我的修改", "其他程序的版本", "# 外部\n", "已保留你的修改；文件中的内容已另存为「a（其他程序的版本）.md」"],
    ["采用文件中的内容", "未保存的修改", "# a 我的", "已载入文件中的内容；你的修改已另存为「a（未保存的修改）.md」"],
  ])(
    "with unsaved changes the user chooses (%s); the other text is kept as a copy",
    async (choice, label, copied, notice) => {
      const { bridge, container } = await bootWithA();
      await type(container, "# a 我的");
      bridge.emit("note://file-changed", { path: A.path });
      await bridge.play([check(changedOnDisk())]);
      await bridge.idle();
      expect(dialogTitle()).toBe("笔记已在其他程序中修改");
      expect(statusOf(container)).toBe("a.md · 笔记已被其他程序修改，未保存");
      // Neither Ctrl+S nor autosave writes over the file meanwhile.
      await press("s");
      await bridge.idle();

      await click(button(choice));
      const copy = at(`a（${label}）.md`);
      const steps: Step[] = [
        ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
        ["save_note_copy", { path: A.path, content: copied, label, vaultPath: VAULT }, copy],
      ];
      if (choice === "保留我的修改") {
        steps.push([
          "save_note",
          { path: A.path, content: "# a 我的", vaultPath: VAULT, version: NEW },
          { state: "saved", version: "v:mine", writeBackError: null },
        ]);
      }
      await bridge.play([...steps, ...refresh([A, entry(`a（${label}）.md`), B])]);
      await bridge.idle();
      expect(dialogTitle()).toBeNull();
      expect(editorOf(container)).toHaveValue(choice === "保留我的修改" ? "# a 我的" : "# 外部\n");
      expect(statusOf(container)).toBe("a.md · 已全部保存");
      expect(container.querySelector(".editor-status-banner")).toHaveTextContent(notice);
    },
  );

  const FULL = "写入文件失败: No space left on device";
  it.each([
    [
      "the copy of the file's text, beside the note and for recovery",
      [
        ["save_note_copy", undefined, new Failure(FULL)],
        ["save_recovery_copy", undefined, new Failure(FULL)],
      ],
    ],
    [
      "the note itself",
      [
        ["save_note_copy", undefined, at("a（其他程序的版本）.md")],
        ["save_note", undefined, new Failure(FULL)],
      ],
    ],
  ] as [string, Step[]][])(
    "with the disk full, a failed 保留我的修改 (writing %s) keeps telling the reason",
    async (_name, failing) => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const { bridge, container } = await bootWithA();
      await type(container, "# a 我的");
      bridge.emit("note://file-changed", { path: A.path });
      await bridge.play([check(changedOnDisk())]);
      await click(button("保留我的修改"));
      await bridge.play([
        ["read_note", { path: A.path, vaultPath: VAULT }, { content: "# 外部\n", version: NEW }],
        ...failing,
        check(changedOnDisk()),
      ]);
      await bridge.idle();
      expect(dialogTitle()).toBe("笔记已在其他程序中修改");
      expect(errorOf(container)).toBe(FULL);
      // Neither Ctrl+S nor autosave, which write nothing meanwhile, hide it behind the change.
      await press("s");
      await act(async () => vi.advanceTimersByTime(60_000));
      await bridge.idle();
      expect(errorOf(container)).toBe(FULL);
      // A new change on disk is told as such.
      bridge.emit("note://file-changed", { path: A.path });
      await bridge.play([check(changedOnDisk())]);
      await press("s");
      await bridge.idle();
      expect(errorOf(container)).toBe("笔记已被其他程序修改，未保存");
    },
  );

  it("a file gone before the choice is carried out: the question becomes the one about a missing note", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 我的");
    bridge.emit("note://file-changed", { path: A.path });
    await bridge.play([check(changedOnDisk())]);
    await click(button("保留我的修改"));
    await bridge.play([
      ["read_note", { path: A.path, vaultPath: VAULT }, new Failure(`文件不存在: ${A.path}`)],
      check({ state: "missing" }),
    ]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记文件已不在原处");
    expect(errorOf(container)).toBe(`文件不存在: ${A.path}`);
    expect(editorOf(container)).toHaveValue("# a 我的");
  });

  it("a save that finds the file changed writes nothing and asks", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 我的");
    await press("s");
    await bridge.play([saveStep(A.path, "# a 我的", { state: "changed", version: NEW })]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记已在其他程序中修改");
    expect(errorOf(container)).toBe("笔记已被其他程序修改，未保存");
    expect(statusOf(container)).not.toContain("已全部保存");
  });
});

describe("the open note deleted or moved away", () => {
  async function missing() {
    const shell = await bootWithA();
    await type(shell.container, "# a 我的");
    shell.bridge.emit("note://file-changed", { path: A.path });
    await shell.bridge.play([check({ state: "missing" }), notMoved(), ...refresh([B])]);
    await shell.bridge.idle();
    return shell;
  }

  it("is reported; the text stays and nothing is written until the user says so", async () => {
    const { bridge, container } = await missing();
    expect(dialogTitle()).toBe("笔记文件已不在原处");
    expect(editorOf(container)).toHaveValue("# a 我的");
    await click(button("暂不保存"));
    expect(dialogTitle()).toBeNull();
    expect(statusOf(container)).toBe("a.md · 笔记文件已被其他程序删除或移走，未保存");
    // Ctrl+S asks again; opening another note does not drop the text.
    await press("s");
    expect(dialogTitle()).toBe("笔记文件已不在原处");
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.idle();
    expect(editorOf(container)).toHaveValue("# a 我的");

    await click(button("写回原位置"));
    await bridge.play([
      ["save_note", { path: A.path, content: "# a 我的", vaultPath: VAULT, version: null }, savedAs(A.path)],
      ...refresh(),
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
  });

  it("can be kept as a copy beside where it was, which is then the open note", async () => {
    const { bridge, container } = await missing();
    const copy = at("a（未保存的修改）.md");
    await click(button("另存为副本"));
    await bridge.play([
      ["save_note_copy", { path: A.path, content: "# a 我的", label: "未保存的修改", vaultPath: VAULT }, copy],
      ["read_note", { path: copy, vaultPath: VAULT }, opened(copy, "# a 我的")],
      ...refresh([entry("a（未保存的修改）.md"), B]),
      ["save_config", undefined, null],
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a（未保存的修改）.md · 已全部保存");
  });

  it("a vault folder gone is reported and never made again", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 我的");
    await press("s");
    await bridge.play([saveStep(A.path, "# a 我的", { state: "vaultMissing" })]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记库文件夹已不存在");
    await click(button("知道了"));
    expect(statusOf(container)).toBe("a.md · 笔记库文件夹已不存在，未保存");
    expect(editorOf(container)).toHaveValue("# a 我的");
  });
});

describe("autosave", () => {
  it("finds the outside change, writes nothing over it, and stays quiet until the user chooses", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { bridge, container } = await bootWithA();
    await type(container, "# a 我的");
    await act(async () => vi.advanceTimersByTime(60_000));
    await bridge.play([saveStep(A.path, "# a 我的", { state: "changed", version: NEW })]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记已在其他程序中修改");
    // Later intervals send nothing while the question is open.
    await act(async () => vi.advanceTimersByTime(180_000));
    await bridge.idle();
    expect(statusOf(container)).not.toContain("已全部保存");
  });
});

describe("quitting", () => {
  it("a second quit while a deleted note waits for the user keeps its text as a copy", async () => {
    const shell = await bootWithA();
    await type(shell.container, "# a 我的");
    shell.bridge.emit("note://file-changed", { path: A.path });
    await shell.bridge.play([check({ state: "missing" }), notMoved(), ...refresh([B])]);
    shell.bridge.emit("app://prepare-exit");
    await shell.bridge.idle();
    expect(shell.shown()).toBe(1);
    shell.bridge.emit("app://prepare-exit");
    await shell.bridge.play([
      [
        "save_note_copy",
        { path: A.path, content: "# a 我的", label: "未保存的修改", vaultPath: VAULT },
        at("a（未保存的修改）.md"),
      ],
      ["exit_app", {}, null],
    ]);
  });
});

import { act, cleanup, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../native/bridge";
import {
  agreeingOrder,
  at,
  bootSteps,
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
  saveStep,
  savedAs,
  settle,
  statusOf,
  type,
  VAULT,
} from "../testing/appShellHarness";
import { drawn, heldBack, lastBuiltReport } from "../testing/FakeNoteEditor";
import { Failure, type Step } from "../testing/fakeTransport";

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
const booted = config({ last_opened_file: A.path, recent_files: [A.path] });

async function bootWithA() {
  const shell = mountShell();
  await shell.bridge.play(bootSteps([A, B], A.path, "# a\n"));
  await shell.bridge.idle();
  return shell;
}

describe("start-up", () => {
  it("says nothing of an empty vault until the listing has answered", async () => {
    const shell = mountShell();
    const steps = bootSteps([A, B], A.path, "# a\n");
    const listed = steps.findIndex(([cmd]) => cmd === "list_vault_files");
    await shell.bridge.play(steps.slice(0, listed));
    expect(shell.container.querySelector(".sidebar-empty")).toBeNull();
    expect(shell.container.querySelector(".file-tree-scroll")).toBeNull();
    await shell.bridge.play(steps.slice(listed));
    await shell.bridge.idle();
    expect(shell.container.querySelector(".sidebar-empty")).toBeNull();
    expect(shell.container.querySelectorAll("[data-tree-kind=file]")).toHaveLength(2);
  });

  const DEFAULT = "/home/u/Documents/Scrivlet";
  const inDefault = (relative: string) => ({ path: `${DEFAULT}/${relative}`, relative });
  const fresh = { vault_path: null, last_opened_file: null, recent_files: [] };
  const withDefault = { ...fresh, vault_path: DEFAULT };
  const cases: { name: string; steps: Step[]; status: string; vault: string }[] = [
    {
      name: "no vault configured: the default vault, its inbox created and opened",
      steps: [
        ["load_config", {}, fresh],
        ["take_opened_files", {}, []],
        ["ensure_default_vault", {}, DEFAULT],
        ["resolve_vault_path", { vaultPath: DEFAULT }, DEFAULT],
        ["list_vault_files", { vaultPath: DEFAULT }, { files: [], folders: [] }],
        ["load_vault_order", { vaultPath: DEFAULT }, {}],
        ["save_config", { config: withDefault }, null],
        ["save_vault_order", { vaultPath: DEFAULT, order: { "": [] } }, null],
        ["ensure_inbox", { vaultPath: DEFAULT }, `${DEFAULT}/inbox.md`],
        ["list_vault_files", { vaultPath: DEFAULT }, { files: [inDefault("inbox.md")], folders: [] }],
        ["load_vault_order", { vaultPath: DEFAULT }, { "": [] }],
        ["save_vault_order", { vaultPath: DEFAULT, order: { "": ["inbox.md"] } }, null],
        ["read_note", { path: `${DEFAULT}/inbox.md`, vaultPath: DEFAULT }, opened(`${DEFAULT}/inbox.md`, "")],
        [
          "save_config",
          {
            config: { ...withDefault, last_opened_file: `${DEFAULT}/inbox.md`, recent_files: [`${DEFAULT}/inbox.md`] },
          },
          null,
        ],
      ],
      status: "inbox.md",
      vault: "Scrivlet",
    },
    {
      name: "a last note that is no longer listed: the first listed note",
      steps: bootSteps(
        [B, A],
        B.path,
        "# b\n",
        config({ last_opened_file: at("gone.md"), recent_files: [at("gone.md")] }),
      ),
      status: "分类/b.md · 已全部保存",
      vault: "笔记",
    },
    {
      name: "the last note when it is listed; an order that already agrees is not written",
      steps: bootSteps([B, A], A.path, "# a\n", config({ last_opened_file: A.path })),
      status: "a.md · 已全部保存",
      vault: "笔记",
    },
    {
      name: "an order that differs from the tree is reconciled and written",
      steps: [
        ["load_config", {}, config()],
        ["take_opened_files", {}, []],
        ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
        ...refreshSteps([A, B], { "": ["gone.md", "a.md"] }),
        ["save_vault_order", { vaultPath: VAULT, order: { "": ["a.md", "分类"], 分类: ["b.md"] } }, null],
        ...openSteps(A.path, "# a\n", config()),
      ],
      status: "a.md · 已全部保存",
      vault: "笔记",
    },
  ];

  it.each(cases)("$name", async ({ steps, status, vault }) => {
    const { bridge, container } = mountShell();
    await bridge.play(steps);
    await bridge.idle();
    expect(statusOf(container)).toBe(status);
    expect(container.querySelector(".vault-path")).toHaveTextContent(vault);
    expect(errorOf(container)).toBeNull();
    expect(editorOf(container)).not.toHaveAttribute("readonly");
  });

  it("a file handed over at launch is imported and opened instead of the initial note", async () => {
    const { bridge, container } = mountShell();
    await bridge.play([
      ["load_config", {}, config()],
      ["take_opened_files", {}, ["/外面/x.md", "/外面/y.md"]],
      ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
      ...refreshSteps([A], { "": ["a.md"] }),
      ["take_opened_files", {}, []],
      ["import_external_markdown", { vaultPath: VAULT, sourcePath: "/外面/x.md" }, at("x.md")],
      ...refreshSteps([A, entry("x.md")], { "": ["a.md"] }, { "": ["a.md", "x.md"] }),
      ...openSteps(at("x.md"), "# x\n", config()),
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("x.md · 已全部保存");
  });

  it("a launch file whose import fails opens nothing and shows why", async () => {
    const { bridge, container } = mountShell();
    await bridge.play([
      ["load_config", {}, config()],
      ["take_opened_files", {}, ["/外面/x.txt"]],
      ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
      ...refreshSteps([A], { "": ["a.md"] }),
      ["take_opened_files", {}, []],
      ["import_external_markdown", undefined, new Failure("仅支持导入 Markdown 文件")],
    ]);
    await bridge.idle();
    expect(errorOf(container)).toBe("仅支持导入 Markdown 文件");
    expect(container.querySelector(".editor-loading")).toHaveTextContent("正在加载笔记…");
  });

  it.each([
    [
      "load_config",
      [
        ["load_config", {}, new Failure("配置文件损坏")],
        ["take_opened_files", {}, []],
      ],
      0,
    ],
    [
      "resolve_vault_path",
      [
        ["load_config", {}, config()],
        ["take_opened_files", {}, []],
        ["resolve_vault_path", undefined, new Failure("笔记目录不存在")],
        // Asked for under the configured path together with the real path, then not used.
        ["list_vault_files", { vaultPath: VAULT }, new Failure("笔记目录不存在")],
        ["load_vault_order", { vaultPath: VAULT }, {}],
      ],
      2,
    ],
  ] as [string, Step[], number][])(
    "a failing %s: the message, an empty read-only editor, no vault",
    async (_name, steps, failing) => {
      const { bridge, container } = mountShell();
      await bridge.play(steps);
      await bridge.idle();
      expect(errorOf(container)).toBe((steps[failing][2] as Failure).message);
      expect(editorOf(container)).toHaveAttribute("readonly");
      expect(container.querySelector(".vault-path")).toHaveTextContent("尚未选择");
      expect(statusOf(container)).toBe("尚未打开笔记");
    },
  );

  it("the last note shows with the sidebar's buttons ready, while its opening is still being recorded", async () => {
    const { bridge, container } = mountShell();
    const steps = bootSteps([A, B], A.path, "# a\n", booted);
    expect(steps.at(-1)![0]).toBe("save_config");
    await bridge.play(steps.slice(0, -1));
    expect(editorOf(container)).not.toBeNull();
    expect(container.querySelector(".btn-primary")).toBeEnabled();
    expect(container.querySelector(".btn-save")).toBeEnabled();
    await bridge.play(steps.slice(-1));
    await bridge.idle();
    expect(container.querySelector(".btn-primary")).toBeEnabled();
  });

  it("a failing read of the initial note keeps the placeholder; a note chosen then opens", async () => {
    const { bridge, container } = mountShell();
    const steps = bootSteps([A, B], A.path, "");
    steps.splice(steps.length - 2, 2, ["read_note", { path: A.path, vaultPath: VAULT }, new Failure("文件不存在")]);
    await bridge.play(steps);
    await bridge.idle();
    expect(errorOf(container)).toBe("文件不存在");
    expect(container.querySelector(".editor-loading")).not.toBeNull();
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    await bridge.play(openSteps(B.path, "# b\n", config()));
    expect(statusOf(container)).toBe("分类/b.md · 已全部保存");
    expect(errorOf(container)).toBeNull();
  });

  it("a failing read of the last note, made while the vault is listed, is shown once and not retried", async () => {
    const { bridge, container } = mountShell();
    const start = config({ last_opened_file: A.path, recent_files: [A.path] });
    await bridge.play([
      ["load_config", {}, start],
      ["take_opened_files", {}, []],
      ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
      ...refreshSteps([A, B], agreeingOrder([A, B])),
      ["read_note", { path: A.path, vaultPath: VAULT }, new Failure("文件不存在")],
    ]);
    await bridge.idle();
    expect(errorOf(container)).toBe("文件不存在");
    expect(container.querySelector(".editor-loading")).not.toBeNull();
    expect(container.querySelector(`[data-tree-file-path="${B.path}"]`)).not.toBeNull();
  });

  it("a vault whose real path differs from the configured one is listed again under the real path", async () => {
    const { bridge, container } = mountShell();
    const REAL = "/mnt/笔记";
    const real = { path: `${REAL}/a.md`, relative: "a.md" };
    const atReal = config({ vault_path: REAL });
    await bridge.play([
      ["load_config", {}, config()],
      ["take_opened_files", {}, []],
      ["resolve_vault_path", { vaultPath: VAULT }, REAL],
      ["list_vault_files", { vaultPath: VAULT }, { files: [A], folders: [] }],
      ["load_vault_order", { vaultPath: VAULT }, { "": ["a.md"] }],
      ["save_config", { config: atReal }, null],
      ["list_vault_files", { vaultPath: REAL }, { files: [real], folders: [] }],
      ["load_vault_order", { vaultPath: REAL }, { "": ["a.md"] }],
      ...openSteps(real.path, "# a\n", atReal),
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    expect(container.querySelector(`[data-tree-file-path="${real.path}"]`)).not.toBeNull();
    expect(container.querySelector(`[data-tree-file-path="${A.path}"]`)).toBeNull();
  });

  it("with a launch file the last note is not read", async () => {
    const { bridge, container } = mountShell();
    await bridge.play([
      ["load_config", {}, booted],
      ["take_opened_files", {}, ["/外面/x.md"]],
      ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
      ...refreshSteps([A], { "": ["a.md"] }),
      ["take_opened_files", {}, []],
      ["import_external_markdown", { vaultPath: VAULT, sourcePath: "/外面/x.md" }, at("x.md")],
      ...refreshSteps([A, entry("x.md")], { "": ["a.md"] }, { "": ["a.md", "x.md"] }),
      ...openSteps(at("x.md"), "# x\n", booted),
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("x.md · 已全部保存");
  });

  it("runs once under strict mode and subscribes to each event once", async () => {
    const { bridge } = await bootWithA();
    expect(bridge.calls.filter(([cmd]) => cmd === "load_config")).toHaveLength(1);
    expect(bridge.listening()).toEqual([
      "app://prepare-exit",
      "app://window-hide",
      "note://file-changed",
      "open-file",
      "window://drag-drop",
      "window://drag-enter",
      "window://drag-leave",
    ]);
  });
});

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

  it("Ctrl+S writes a clean note too; a failure shows and the note stays changed", async () => {
    const { bridge, container } = await bootWithA();
    await press("s");
    await bridge.play([saveStep(A.path, "# a")]);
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

  it("quit saves, then exits", async () => {
    const { bridge } = await bootWithA();
    bridge.emit("app://prepare-exit");
    await bridge.play([saveStep(A.path, "# a"), ["exit_app", {}, null]]);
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
    await shell.bridge.play([
      ["save_note", undefined, new Failure("磁盘已满")],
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

describe("vault switch", () => {
  const OTHER = "/home/u/其他";
  const inOther = { path: `${OTHER}/c.md`, relative: "c.md" };
  const pick = (answer: unknown): Step => [
    "service:dialog.open",
    { options: { directory: true, multiple: false, title: "选择笔记目录" } },
    answer,
  ];
  const switched: Step[] = [
    ["resolve_vault_path", { vaultPath: OTHER }, OTHER],
    ["list_vault_files", { vaultPath: OTHER }, { files: [inOther], folders: [] }],
    ["load_vault_order", { vaultPath: OTHER }, { "": ["c.md"] }],
    ["read_note", { path: inOther.path, vaultPath: OTHER }, opened(inOther.path, "# c\n")],
  ];
  const changeVault = (container: HTMLElement) =>
    click([...container.querySelectorAll("button")].find((b) => b.textContent === "更换目录")!);

  it("writes the changed note into its own vault, then opens the new vault", async () => {
    const { bridge, container } = await bootWithA();
    await type(container, "# a 改");
    await changeVault(container);
    await bridge.play([
      pick(OTHER),
      saveStep(A.path, "# a 改"),
      ...switched,
      [
        "save_config",
        { config: { vault_path: OTHER, last_opened_file: inOther.path, recent_files: [inOther.path, A.path] } },
        null,
      ],
    ]);
    await bridge.idle();
    expect(container.querySelector(".vault-path")).toHaveTextContent("其他");
    expect(statusOf(container)).toBe("c.md · 已全部保存");
  });

  it("a cancelled picker changes nothing", async () => {
    const { bridge, container } = await bootWithA();
    await changeVault(container);
    await bridge.play([pick(null)]);
    await bridge.idle();
    expect(container.querySelector(".vault-path")).toHaveTextContent("笔记");
  });

  it.each([
    ["resolve_vault_path", 0],
    ["list_vault_files", 1],
    ["read_note", 3],
  ])("a failing %s leaves the previous vault, tree and note", async (cmd, failAt) => {
    const { bridge, container } = await bootWithA();
    await changeVault(container);
    const steps: Step[] = [pick(OTHER), ...switched.slice(0, failAt)];
    steps.push([cmd, undefined, new Failure(`${cmd} 失败`)]);
    await bridge.play(steps);
    await bridge.idle();
    expect(errorOf(container)).toBe(`${cmd} 失败`);
    expect(container.querySelector(".vault-path")).toHaveTextContent("笔记");
    expect(statusOf(container)).toBe("a.md · 已全部保存");
    expect(container.querySelector(`[data-tree-file-path="${A.path}"]`)).not.toBeNull();
    expect(container.querySelector("button[disabled]")).toBeNull();
  });

  it("works after a start-up that knew no configuration", async () => {
    const { bridge, container } = mountShell();
    await bridge.play([
      ["load_config", {}, new Failure("配置文件损坏")],
      ["take_opened_files", {}, []],
    ]);
    await changeVault(container);
    await bridge.play([
      pick(OTHER),
      ...switched,
      [
        "save_config",
        { config: { vault_path: OTHER, last_opened_file: inOther.path, recent_files: [inOther.path] } },
        null,
      ],
    ]);
    expect(errorOf(container)).toBeNull();
    expect(statusOf(container)).toBe("c.md · 已全部保存");
  });
});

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

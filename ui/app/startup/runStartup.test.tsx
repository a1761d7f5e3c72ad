import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../native/bridge";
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
  refreshSteps,
  statusOf,
  VAULT,
} from "../../testing/appShellHarness";
import { Failure, type Step } from "../../testing/fakeTransport";
import { FAILED_NOTE_KEY, OPENING_NOTE_KEY } from "./openingGuard";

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

describe("start-up", () => {
  it("opens no note after the page fell over showing the one it would open, and says which", async () => {
    const shell = mountShell({ [OPENING_NOTE_KEY]: A.path });
    await shell.bridge.play([
      ["load_config", {}, booted],
      ["take_opened_files", {}, []],
      ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
      ...refreshSteps([A, B], agreeingOrder([A, B])),
    ]);
    await shell.bridge.idle();
    expect(errorOf(shell.container)).toBe("笔记「a.md」上次没能显示出来（页面出错或没有响应），这次没有自动打开它");
    expect(shell.container.querySelectorAll("[data-tree-kind=file]")).toHaveLength(2);
    expect(editorOf(shell.container)?.value ?? "").toBe("");
    // Remembered for the next start, until the user opens it and it shows.
    expect(localStorage.getItem(FAILED_NOTE_KEY)).toBe(A.path);
  });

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
    "a failing %s: the message, an empty read-only editor, no vault, and the empty tree's text",
    async (_name, steps, failing) => {
      const { bridge, container } = mountShell();
      await bridge.play(steps);
      await bridge.idle();
      expect(errorOf(container)).toBe((steps[failing][2] as Failure).message);
      expect(editorOf(container)).toHaveAttribute("readonly");
      expect(container.querySelector(".vault-path")).toHaveTextContent("尚未选择");
      expect(statusOf(container)).toBe("尚未打开笔记");
      expect(container.querySelector(".sidebar-empty")).toHaveTextContent(
        "暂无笔记点击「新建笔记」或「新建分类」开始使用",
      );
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
});

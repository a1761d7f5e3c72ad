import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../native/bridge";
import {
  bootShell,
  click,
  entry,
  errorOf,
  mountShell,
  opened,
  saveStep,
  statusOf,
  type,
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

const bootWithA = () => bootShell([A, B], A.path, "# a\n");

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

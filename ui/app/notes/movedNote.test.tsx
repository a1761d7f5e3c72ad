import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../native/bridge";
import {
  agreeingOrder,
  bootShell,
  editorOf,
  entry,
  refreshSteps,
  statusOf,
  press,
  type,
  VAULT,
  versionOf,
} from "../../testing/appShellHarness";
import type { Step } from "../../testing/fakeTransport";

vi.mock("../../editor/NoteEditor", async () => {
  const fake = await import("../../testing/FakeNoteEditor");
  return { NoteEditor: fake.FakeNoteEditor, takeEditorText: fake.takeEditorText };
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

const A = entry("a.md");
const B = entry("分类/b.md");
const MOVED = entry("分类/新名.md");

const dialogTitle = () => document.querySelector("#disk-change-title")?.textContent ?? null;
const missing: Step = [
  "check_note",
  { path: A.path, vaultPath: VAULT, version: versionOf(A.path) },
  { state: "missing" },
];
const find = (movedTo: string | null, answer: unknown): Step => [
  "find_moved_note",
  { path: A.path, vaultPath: VAULT, version: versionOf(A.path), movedTo },
  answer,
];

describe("the open note renamed or moved by another program", () => {
  it.each([
    ["the monitor's move event", { movedTo: MOVED.path }, MOVED.path],
    ["the same file found in the vault", {}, null],
  ])("is followed, found by %s: path, tree and recent files, with a short notice", async (_how, extra, hint) => {
    const { bridge, container } = await bootShell([A, B], A.path, "# a\n");
    await type(container, "# a 我的");
    bridge.emit("note://file-changed", { path: A.path, ...extra });
    await bridge.play([
      missing,
      find(hint, { path: MOVED.path }),
      ...refreshSteps([B, MOVED], agreeingOrder([B, MOVED])),
      [
        "save_config",
        { config: { vault_path: VAULT, last_opened_file: MOVED.path, recent_files: [MOVED.path] } },
        null,
      ],
    ]);
    await bridge.idle();
    expect(dialogTitle()).toBeNull();
    expect(statusOf(container)).toBe("分类/新名.md · 有未保存的更改");
    expect(container.querySelector(".editor-status-banner")).toHaveTextContent("笔记已被其他程序移到「分类/新名.md」");
    expect(container.querySelector(`[data-tree-file-path="${MOVED.path}"]`)).toHaveClass("active");
    // The text typed stays, and the next save goes to the new place over the same version.
    expect(editorOf(container)).toHaveValue("# a 我的");
    await press("s");
    await bridge.play([
      [
        "save_note",
        { path: MOVED.path, content: "# a 我的", vaultPath: VAULT, version: versionOf(A.path) },
        {
          state: "saved",
          version: versionOf(MOVED.path),
          writeBackError: null,
        },
      ],
    ]);
    await bridge.idle();
    expect(statusOf(container)).toBe("分类/新名.md · 已全部保存");
  });

  it("outside the vault, or really gone, is put to the user as before", async () => {
    const { bridge, container } = await bootShell([A, B], A.path, "# a\n");
    await type(container, "# a 我的");
    bridge.emit("note://file-changed", { path: A.path, movedTo: "/tmp/a.md" });
    await bridge.play([missing, find("/tmp/a.md", null), ...refreshSteps([B], agreeingOrder([B]))]);
    await bridge.idle();
    expect(dialogTitle()).toBe("笔记文件已不在原处");
    expect(statusOf(container)).toBe("a.md · 笔记文件已被其他程序删除或移走，未保存");
    expect(editorOf(container)).toHaveValue("# a 我的");
    // Nothing is written until the user says so (idle fails on any command sent).
    await press("s");
    await bridge.idle();
  });
});

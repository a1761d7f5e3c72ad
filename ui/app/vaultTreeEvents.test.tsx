import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../native/bridge";
import { agreeingOrder, bootShell, click, entry, refreshSteps, VAULT } from "../testing/appShellHarness";
import { reconcileOrder } from "../sidebar/order";
import { buildVaultTree } from "../sidebar/tree";
import { createTreeFollower } from "./vaultTreeEvents";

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
const SYNCED = entry("同步来的.md");
// The order as a listing reconciles it today: the notes that came keep the old order's places
// and follow it.
const reconciledWith = (files: ReturnType<typeof entry>[], order = agreeingOrder([A, B])) =>
  reconcileOrder(order, buildVaultTree(files));
const rows = (container: HTMLElement) =>
  [...container.querySelectorAll("[data-tree-file-path]")].map((row) => row.getAttribute("data-tree-relative"));

describe("the tree follows other programs' changes to the vault", () => {
  it("watches the vault, lists it again on a report, and keeps the listing's order rules", async () => {
    const { bridge, container } = await bootShell([A, B], A.path, "# a\n");
    expect(bridge.calls.filter(([cmd]) => cmd === "watch_vault")).toContainEqual(["watch_vault", { vaultPath: VAULT }]);
    bridge.emit("vault://tree-changed", { vaultPath: VAULT });
    // The new note is added to the order, which is saved as today's listing does.
    await bridge.play(refreshSteps([A, B, SYNCED], agreeingOrder([A, B]), reconciledWith([A, B, SYNCED])));
    await bridge.idle();
    expect(rows(container)).toEqual(["分类/b.md", "a.md", "同步来的.md"]);
    // The open note stays open and selected.
    expect(container.querySelector(`[data-tree-file-path="${A.path}"]`)).toHaveClass("active");
  });

  it("drops reports of another vault", async () => {
    const { bridge } = await bootShell([A, B], A.path, "# a\n");
    bridge.emit("vault://tree-changed", { vaultPath: "/elsewhere" });
    bridge.emit("vault://tree-changed", {});
    await bridge.idle();
  });

  it("waits for an operation of the user's to end before it lists again", async () => {
    const { bridge, container } = await bootShell([A, B], A.path, "# a\n");
    await click(container.querySelector(`[data-tree-file-path="${B.path}"]`));
    // The open runs (its read is pending): a report now waits.
    bridge.emit("vault://tree-changed", { vaultPath: VAULT });
    await bridge.play([["read_note", { path: B.path, vaultPath: VAULT }, { content: "# b\n", version: "v:b" }]]);
    await bridge.play([
      ["save_config", undefined, null],
      ...refreshSteps([A, B, SYNCED], agreeingOrder([A, B]), reconciledWith([A, B, SYNCED])),
    ]);
    await bridge.idle();
    expect(container.querySelector(`[data-tree-file-path="${SYNCED.path}"]`)).not.toBeNull();
  });
});

describe("createTreeFollower", () => {
  it("runs one listing at a time and one more for the reports that came meanwhile", async () => {
    const finish: (() => void)[] = [];
    const refresh = vi.fn(() => new Promise<void>((resolve) => finish.push(resolve)));
    const follow = createTreeFollower(refresh);
    const first = follow();
    void follow();
    void follow();
    expect(refresh).toHaveBeenCalledTimes(1);
    finish.shift()!();
    await vi.waitFor(() => expect(refresh).toHaveBeenCalledTimes(2));
    finish.shift()!();
    await first;
    expect(refresh).toHaveBeenCalledTimes(2);
    // A failed listing does not stop the next report.
    refresh.mockImplementationOnce(() => Promise.reject(new Error("读取目录失败")));
    await follow();
    expect(refresh).toHaveBeenCalledTimes(3);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import type { StartupReads } from "./startupReads";
import { READ_IN_PARTS_LENGTH } from "../../editor/longNote/limits";
import {
  dismissStartupPreview,
  dismissStartupPreviewSoon,
  showStartupPreview,
  STARTUP_PREVIEW_ID,
  startupPreviewInside,
} from "./startupPreview";

const vault = "/home/u/笔记";
const note = `${vault}/日记/今天.md`;

function readsOf(lastNote: Awaited<StartupReads["lastNote"]>, files = [note]): StartupReads {
  const config = { vault_path: vault, last_opened_file: note, recent_files: [] };
  return {
    config: Promise.resolve(config),
    vault: Promise.resolve(vault),
    launchFile: Promise.resolve(null),
    resolvedVault: Promise.resolve(vault),
    listing: Promise.resolve({
      listing: { files: files.map((path) => ({ path, relative: path.slice(vault.length + 1) })), folders: [] },
      order: {},
    }),
    lastNote: Promise.resolve(lastNote),
  } as unknown as StartupReads;
}

function page() {
  const root = document.createElement("div");
  root.id = "root";
  document.body.append(root);
  return root;
}

const preview = () => document.getElementById(STARTUP_PREVIEW_ID);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));

afterEach(() => {
  document.body.innerHTML = "";
  localStorage.clear();
});

describe("the last note drawn before the page is built", () => {
  it("draws the note in the editor's column with its name in the toolbar", async () => {
    localStorage.setItem("inkforge-sidebar-width", "300");
    const root = page();
    showStartupPreview(readsOf({ path: note, text: "# 今天\n\n写了 **一些** 字。\n" }), root);
    await settle();
    expect(preview()).toHaveAttribute("aria-hidden", "true");
    expect(preview()).toHaveAttribute("data-blocks", "2");
    // Its insides are its own: what looks for the page's editor or toolbar never finds them.
    expect(document.querySelector(".toolbar-status, .ProseMirror")).toBeNull();
    const drawn = startupPreviewInside()!;
    expect(drawn.querySelector(".toolbar-status")).toHaveTextContent("日记/今天.md · 已全部保存");
    expect(drawn.querySelector(".sidebar-pane")).toHaveStyle({ width: "300px" });
    const text = drawn.querySelector(".tiptap-editor .tiptap-editor-content .ProseMirror")!;
    expect(text.querySelector("h1")).toHaveTextContent("今天");
    expect(text.querySelector("p strong")).toHaveTextContent("一些");
    // Nothing of it can be reached: it is not the editor.
    expect(text).not.toHaveAttribute("contenteditable");
  });

  it.each([
    ["no last note (or a file handed over at launch)", null, [note]],
    ["a last note that could not be read", { path: note, failure: new Error("无权限") }, [note]],
    ["a last note gone from the vault", { path: note, text: "# 今天\n" }, [`${vault}/别的.md`]],
  ])("draws nothing for %s", async (_name, lastNote, files) => {
    const root = page();
    showStartupPreview(readsOf(lastNote as Awaited<StartupReads["lastNote"]>, files), root);
    await settle();
    expect(preview()).toBeNull();
  });

  it("draws nothing once the editor is in the page", async () => {
    const root = page();
    root.innerHTML = '<div class="tiptap-editor"><div class="ProseMirror"></div></div>';
    showStartupPreview(readsOf({ path: note, text: "# 今天\n" }), root);
    await settle();
    expect(preview()).toBeNull();
  });

  it("covers the page's shell while it is built, and goes in the frame after the editor joins the page", async () => {
    const root = page();
    showStartupPreview(readsOf({ path: note, text: "# 今天\n" }), root);
    await settle();
    root.innerHTML =
      '<div class="app-shell"><div class="vault-path">尚未选择</div><div class="editor-loading">正在加载笔记…</div></div>';
    await settle();
    await nextFrame();
    // The shell's first states (no vault yet, buttons dimmed) stay under the whole drawing.
    expect(preview()).not.toBeNull();
    expect(startupPreviewInside()!.querySelector(".sidebar-pane")).toBeVisible();
    root.querySelector(".app-shell")!.innerHTML =
      '<div class="tiptap-editor"><div class="ProseMirror"><h1>今天</h1></div></div>';
    await settle();
    expect(preview()).not.toBeNull();
    await vi.waitFor(() => expect(preview()).toBeNull());
  });

  it("draws the sidebar as the page will show it: the vault, its notes with the open one selected, the buttons ready", async () => {
    const other = `${vault}/别的.md`;
    const root = page();
    showStartupPreview(readsOf({ path: note, text: "# 今天\n" }, [note, other]), root);
    await settle();
    const drawn = startupPreviewInside()!;
    expect(drawn.querySelector(".vault-path")).toHaveTextContent("笔记");
    const rows = [...drawn.querySelectorAll<HTMLElement>("[data-tree-kind=file]")];
    expect(rows.map((row) => row.dataset.treeFilePath).sort()).toEqual([note, other].sort());
    const open = drawn.querySelector<HTMLElement>(`[data-tree-file-path="${note}"]`)!;
    expect(open.className).toMatch(/active/);
    expect(drawn.querySelector(`[data-tree-file-path="${other}"]`)!.className).not.toMatch(/active/);
    for (const button of drawn.querySelectorAll(".sidebar-action-bar button")) expect(button).toBeEnabled();
    // The toolbar's buttons and the assistant's bar, where the page puts them.
    expect(drawn.querySelector(".toolbar-actions .theme-toggle")).not.toBeNull();
    expect(drawn.querySelector(".tiptap-editor-shell > .selection-ai-bar + .tiptap-editor")).not.toBeNull();
    // Nothing in it takes a press or the focus.
    expect(preview()).toHaveAttribute("inert");
  });

  it.each([
    ["a long note makes the room its blocks will fill", "x".repeat(READ_IN_PARTS_LENGTH + 1), 1],
    ["a short note shows whole at once", "# 今天\n", 0],
  ])("%s", async (_name, text, rooms) => {
    const root = page();
    showStartupPreview(readsOf({ path: note, text }), root);
    await settle();
    expect(startupPreviewInside()!.querySelectorAll(".tiptap-editor-content > .opening-room")).toHaveLength(rooms);
  });

  it("lets the page go on once drawn, or after a while when the reads are slow", async () => {
    const root = page();
    await showStartupPreview(readsOf({ path: note, text: "# 今天\n" }), root);
    expect(preview()).not.toBeNull();
    preview()!.remove();

    let answer = (_value: Awaited<StartupReads["lastNote"]>) => undefined as void;
    const slow = { ...readsOf(null), lastNote: new Promise((resolve) => (answer = resolve)) } as StartupReads;
    await showStartupPreview(slow, root, 20);
    expect(preview()).toBeNull();
    // Answered later, while the page is still without its editor: drawn all the same.
    answer({ path: note, text: "# 今天\n" });
    await vi.waitFor(() => expect(preview()).not.toBeNull());
  });

  it("goes when asked, as when the start-up ends without an editor", async () => {
    const root = page();
    showStartupPreview(readsOf({ path: note, text: "# 今天\n" }), root);
    await settle();
    dismissStartupPreview();
    await vi.waitFor(() => expect(preview()).toBeNull());
    dismissStartupPreview();
  });

  it("goes a moment after a start-up that ended without an editor", async () => {
    const root = page();
    showStartupPreview(readsOf({ path: note, text: "# 今天\n" }), root);
    await settle();
    dismissStartupPreviewSoon();
    await nextFrame();
    expect(preview()).not.toBeNull();
    await vi.waitFor(() => expect(preview()).toBeNull(), { timeout: 2000 });
  });
});

import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ShellLayout, type FileDropKind, type ShellLayoutProps } from "./ShellLayout";

afterEach(cleanup);

const props = (over: Partial<ShellLayoutProps> = {}): ShellLayoutProps => ({
  sidebarWidth: 300,
  startResize: () => undefined,
  toolbarStatus: "a.md · 已全部保存",
  onOpenSettings: () => undefined,
  banner: null,
  onDismissBanner: () => undefined,
  editor: null,
  ...over,
});

describe("ShellLayout", () => {
  it.each<[FileDropKind | null, string]>([
    ["markdown", "松开以导入 Markdown 到笔记库"],
    ["structured", "松开以整理导入为 Markdown 笔记"],
    ["mixed", "松开以导入文件（Markdown 直接导入，其他文件可选整理方式）"],
    [null, "松开以导入 Markdown 到笔记库"],
  ])("the drop overlay for %s reads %s", (kind, label) => {
    const { container } = render(<ShellLayout {...props({ fileDropActive: true, fileDropKind: kind })} />);
    const overlay = container.querySelector(".app-file-drop-overlay")!;
    expect(overlay).toHaveAttribute("aria-hidden", "true");
    expect(overlay.querySelector(".app-file-drop-label")).toHaveTextContent(label);
  });

  it("places sidebar, toolbar, banner, editor and dialogs, in order", () => {
    const onOpenSettings = vi.fn();
    const { container } = render(
      <ShellLayout
        {...props({
          sidebar: <nav className="sidebar">tree</nav>,
          editor: <div className="prose-editor">note</div>,
          banner: { kind: "error", message: "导入失败" },
          onOpenSettings,
          toolbarActions: <button>?</button>,
          dialogs: <div className="modal-overlay" />,
        })}
      />,
    );
    const shell = container.querySelector(".app-shell")!;
    expect([...shell.children].map((child) => child.className)).toEqual([
      "sidebar-pane",
      "editor-pane",
      "modal-overlay",
    ]);
    expect(container.querySelector(".sidebar-pane")).toHaveStyle({ width: "300px" });
    expect(container.querySelector(".editor-loading")).toBeNull();
    const pane = container.querySelector(".editor-pane")!;
    expect(pane.tagName).toBe("MAIN");
    expect([...pane.children].map((child) => child.className)).toEqual([
      "editor-toolbar",
      "editor-status-banner editor-status-banner--error",
      "prose-editor",
    ]);
    expect(screen.getByText("a.md · 已全部保存")).toHaveClass("toolbar-status");
    const actions = container.querySelector(".toolbar-actions")!;
    expect([...actions.children].map((child) => child.textContent)).toEqual(["⚙", "?"]);
    screen.getByRole("button", { name: "设置" }).click();
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "设置" })).toHaveAttribute("title", "设置");
  });
});

import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { editorBridge } from "../editor/editorBridge";
import { installFakeTransport } from "../testing/fakeTransport";
import { bootstrapUi } from "./bootstrap";
import { setTransport } from "../native/bridge";

describe("bootstrapUi", () => {
  afterEach(() => {
    setTransport(undefined);
    document.body.innerHTML = "";
    localStorage.clear();
  });

  it("applies the stored theme before rendering and shows the empty shell", async () => {
    localStorage.setItem("inkforge-theme", "light");
    localStorage.setItem("inkforge-sidebar-width", "320");
    installFakeTransport();
    const container = document.createElement("div");
    container.id = "root";
    document.body.append(container);

    let root: ReturnType<typeof bootstrapUi> | undefined;
    act(() => {
      root = bootstrapUi(container);
      // The theme is in place before React has rendered anything.
      expect(document.documentElement.dataset.theme).toBe("light");
      expect(container).toBeEmptyDOMElement();
    });
    expect(container.querySelector(".app-shell")).not.toBeNull();
    expect(container.querySelector(".sidebar-pane")).toHaveStyle({ width: "320px" });
    expect(container.querySelector(".toolbar-status")).toHaveTextContent("尚未打开笔记");
    expect(container.querySelector(".editor-loading")).toHaveTextContent("正在加载笔记…");
    expect(screen.getByRole("separator", { name: "调整侧边栏宽度" })).toHaveAttribute("aria-valuenow", "320");

    act(() => screen.getByRole("button", { name: "设置" }).click());
    expect(screen.getByRole("dialog", { name: "设置" })).toBeInTheDocument();
    act(() => root!.unmount());
  });

  it("brings the window back through the shell when quit cannot save", async () => {
    const vault = "/home/u/笔记";
    const note = `${vault}/a.md`;
    const replies: Record<string, unknown> = {
      load_config: { vault_path: vault, last_opened_file: note, recent_files: [note] },
      take_opened_files: [],
      resolve_vault_path: vault,
      list_vault_files: { files: [{ path: note, relative: "a.md" }], folders: [] },
      load_vault_order: { "": ["a.md"] },
      read_note: { content: "# a\n", version: "v1" },
      save_note: new Error("磁盘已满"),
    };
    const bridge = installFakeTransport((cmd) => replies[cmd] ?? null);
    const container = document.createElement("div");
    document.body.append(container);
    let root: ReturnType<typeof bootstrapUi> | undefined;
    act(() => {
      root = bootstrapUi(container);
    });
    await vi.waitFor(() => expect(container.querySelector(".toolbar-status")).toHaveTextContent("a.md"));
    // Only a changed note is saved on quit.
    await vi.waitFor(() => expect(editorBridge.editor).not.toBeNull());
    act(() => void editorBridge.editor!.commands.insertContent("改"));
    await vi.waitFor(() => expect(container.querySelector(".toolbar-status")).toHaveTextContent("有未保存的更改"));

    await act(async () => bridge.emit("app://prepare-exit"));

    await vi.waitFor(() => expect(bridge.calls.map(([cmd]) => cmd)).toContain("service:window.show"));
    expect(bridge.calls.map(([cmd]) => cmd)).not.toContain("exit_app");
    act(() => root!.unmount());
  });
});

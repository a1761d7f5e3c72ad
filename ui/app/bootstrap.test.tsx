import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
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
});

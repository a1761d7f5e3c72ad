import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SidebarResizeHandle } from "./ShellLayout";
import { parseSidebarWidth, readStoredSidebarWidth, useSidebarWidth } from "./sidebarWidth";

// Testing Library cleans up by itself only with test globals on.
afterEach(cleanup);

describe("parseSidebarWidth", () => {
  it.each<[string | null, number]>([
    ["1000", 480],
    ["50", 200],
    ["abc", 260],
    ["", 260],
    [null, 260],
    ["300px", 300],
    ["250.7", 250],
    ["-20", 200],
  ])("%j gives %i", (stored, expected) => {
    expect(parseSidebarWidth(stored)).toBe(expected);
  });

  it("reads the default when storage refuses", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readStoredSidebarWidth()).toBe(260);
    vi.restoreAllMocks();
  });
});

function Pane() {
  const { sidebarWidth, startResize } = useSidebarWidth();
  return <SidebarResizeHandle width={sidebarWidth} onPointerDown={startResize} />;
}

describe("useSidebarWidth", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => document.body.classList.remove("sidebar-resizing"));

  const handle = () => screen.getByRole("separator", { name: "调整侧边栏宽度" });

  it("follows the pointer within the limits and stores the width once, at the end", () => {
    localStorage.setItem("inkforge-sidebar-width", "300");
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    render(<Pane />);
    expect(handle()).toHaveAttribute("aria-valuenow", "300");
    expect(handle()).toHaveAttribute("aria-valuemin", "200");
    expect(handle()).toHaveAttribute("aria-valuemax", "480");

    fireEvent.pointerDown(handle(), { button: 0, pointerId: 1 });
    expect(document.body).toHaveClass("sidebar-resizing");
    fireEvent.pointerMove(window, { clientX: 350.6 });
    expect(handle()).toHaveAttribute("aria-valuenow", "351");
    fireEvent.pointerMove(window, { clientX: -40 });
    expect(handle()).toHaveAttribute("aria-valuenow", "200");
    fireEvent.pointerMove(window, { clientX: 900 });
    expect(handle()).toHaveAttribute("aria-valuenow", "480");
    expect(setItem).not.toHaveBeenCalled();

    fireEvent.pointerUp(window);
    expect(document.body).not.toHaveClass("sidebar-resizing");
    expect(localStorage.getItem("inkforge-sidebar-width")).toBe("480");
    fireEvent.pointerMove(window, { clientX: 250 });
    expect(handle()).toHaveAttribute("aria-valuenow", "480");
    vi.restoreAllMocks();
  });

  it("stores the width when the drag ends with pointer cancel", () => {
    render(<Pane />);
    fireEvent.pointerDown(handle(), { button: 0, pointerId: 1 });
    fireEvent.pointerMove(window, { clientX: 222 });
    fireEvent.pointerCancel(window);
    expect(localStorage.getItem("inkforge-sidebar-width")).toBe("222");
  });

  it("ignores a secondary-button press", () => {
    render(<Pane />);
    fireEvent.pointerDown(handle(), { button: 2, pointerId: 1 });
    fireEvent.pointerMove(window, { clientX: 400 });
    fireEvent.pointerUp(window);
    expect(handle()).toHaveAttribute("aria-valuenow", "260");
    expect(document.body).not.toHaveClass("sidebar-resizing");
    expect(localStorage.getItem("inkforge-sidebar-width")).toBeNull();
  });

  it("removes the body class when the shell goes away mid-drag", () => {
    const { unmount } = render(<Pane />);
    fireEvent.pointerDown(handle(), { button: 0, pointerId: 1 });
    unmount();
    expect(document.body).not.toHaveClass("sidebar-resizing");
  });

  it("keeps working when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    render(<Pane />);
    fireEvent.pointerDown(handle(), { button: 0, pointerId: 1 });
    fireEvent.pointerMove(window, { clientX: 300 });
    expect(() => fireEvent.pointerUp(window)).not.toThrow();
    expect(handle()).toHaveAttribute("aria-valuenow", "300");
    vi.restoreAllMocks();
  });
});

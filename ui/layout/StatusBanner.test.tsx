import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StatusBanner, type StatusBannerState } from "./StatusBanner";

// Testing Library cleans up by itself only with test globals on.
afterEach(cleanup);

describe("StatusBanner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("renders nothing for null", () => {
    const { container } = render(<StatusBanner status={null} onDismiss={() => undefined} />);
    expect(container).toBeEmptyDOMElement();
  });

  it.each<[StatusBannerState["kind"], string, boolean, boolean]>([
    ["loading", "status", true, false],
    ["success", "alert", false, true],
    ["error", "alert", false, true],
  ])("%s: role %s, spinner %s, dismiss button %s", (kind, role, spinner, dismiss) => {
    const { container } = render(<StatusBanner status={{ kind, message: "正在导入…" }} onDismiss={() => undefined} />);
    const banner = screen.getByRole(role);
    expect(banner).toHaveClass("editor-status-banner", `editor-status-banner--${kind}`);
    expect(banner).toHaveAttribute("aria-live", "polite");
    expect(banner).toHaveTextContent("正在导入…");
    expect(container.querySelector(".editor-status-spinner[aria-hidden='true']") !== null).toBe(spinner);
    expect(screen.queryByRole("button", { name: "关闭提示" }) !== null).toBe(dismiss);
  });

  it("dismisses a success banner after 4000 ms, even across re-renders with new callbacks", () => {
    const first = vi.fn();
    const second = vi.fn();
    const status: StatusBannerState = { kind: "success", message: "已导入" };
    const { rerender } = render(<StatusBanner status={status} onDismiss={first} />);
    act(() => vi.advanceTimersByTime(3000));
    rerender(<StatusBanner status={status} onDismiss={second} />);
    act(() => vi.advanceTimersByTime(999));
    expect(first).not.toHaveBeenCalled();
    expect(second).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("a new status cancels the pending timer; an error banner stays", () => {
    const onDismiss = vi.fn();
    const { rerender } = render(<StatusBanner status={{ kind: "success", message: "a" }} onDismiss={onDismiss} />);
    act(() => vi.advanceTimersByTime(2000));
    rerender(<StatusBanner status={{ kind: "error", message: "导入失败" }} onDismiss={onDismiss} />);
    act(() => vi.advanceTimersByTime(60000));
    expect(onDismiss).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("导入失败");
  });

  it("the × calls onDismiss", async () => {
    vi.useRealTimers();
    const onDismiss = vi.fn();
    render(<StatusBanner status={{ kind: "error", message: "x" }} onDismiss={onDismiss} />);
    await userEvent.click(screen.getByRole("button", { name: "关闭提示" }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});

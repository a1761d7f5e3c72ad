import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Modal } from "../layout/Modal";
import { installDialogTabTrap } from "./tabTrap";

let remove: () => void;
beforeEach(() => {
  remove = installDialogTabTrap();
});
afterEach(() => remove());

const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey });
const focused = () =>
  (document.activeElement as HTMLElement | null)?.textContent || document.activeElement?.getAttribute("name");

function page(open: boolean) {
  return (
    <>
      <button type="button">窗口后面</button>
      <Modal open={open} onClose={vi.fn()}>
        <input name="名称" />
        <button type="button" disabled>
          不可用
        </button>
        <button type="button">取消</button>
        <button type="button">确定</button>
      </Modal>
    </>
  );
}

describe("the dialog's Tab trap", () => {
  it("goes round the open dialog's controls both ways, skipping disabled ones", () => {
    render(page(true));
    act(() => screen.getByText("确定").focus());
    tab();
    expect(focused()).toBe("名称");
    tab(true);
    expect(focused()).toBe("确定");
    tab(true);
    expect(focused()).toBe("取消");
  });

  it("brings a focus left behind the dialog into it", () => {
    render(page(true));
    act(() => screen.getByText("窗口后面").focus());
    tab();
    expect(focused()).toBe("名称");
    act(() => screen.getByText("窗口后面").focus());
    tab(true);
    expect(focused()).toBe("确定");
  });

  it("leaves Tab alone while no dialog is open, and with Ctrl held", () => {
    render(page(false));
    const event = new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    const { unmount } = render(page(true));
    const withCtrl = new KeyboardEvent("keydown", { key: "Tab", ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(withCtrl);
    expect(withCtrl.defaultPrevented).toBe(false);
    unmount();
  });
});

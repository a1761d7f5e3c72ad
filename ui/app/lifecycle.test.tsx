import { act, cleanup, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeTransport } from "../testing/fakeTransport";
import { setTransport } from "../native/bridge";
import { useAppLifecycleEvents, type AppLifecycleHandlers } from "./lifecycle";

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

function Subscriber(props: AppLifecycleHandlers) {
  useAppLifecycleEvents(props);
  return null;
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

describe("useAppLifecycleEvents", () => {
  it("subscribes once to each event, also in strict mode and across re-renders", async () => {
    const fake = installFakeTransport();
    const { rerender } = render(
      <StrictMode>
        <Subscriber onHide={() => undefined} onPrepareExit={() => undefined} />
      </StrictMode>,
    );
    await settle();
    rerender(
      <StrictMode>
        <Subscriber onHide={() => undefined} onPrepareExit={() => undefined} />
      </StrictMode>,
    );
    await settle();
    const listens = fake.calls.filter(([cmd]) => cmd === "service:event.listen").length;
    const unlistens = fake.calls.filter(([cmd]) => cmd === "service:event.unlisten").length;
    expect(listens - unlistens).toBe(2);
  });

  it("hide calls the latest onHide; nothing else is sent", async () => {
    const fake = installFakeTransport();
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<Subscriber onHide={first} onPrepareExit={() => undefined} />);
    await settle();
    rerender(<Subscriber onHide={latest} onPrepareExit={() => undefined} />);
    fake.emit("app://window-hide");
    await settle();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
    expect(fake.commands()).toEqual([]);
  });

  it.each([
    ["succeeds", () => Promise.resolve()],
    ["fails", () => Promise.reject("写入文件失败: 磁盘已满")],
  ])("prepare-exit awaits onPrepareExit, then exits when the save %s", async (_label, save) => {
    const fake = installFakeTransport();
    let finish: () => void = () => undefined;
    const onPrepareExit = vi.fn(
      () => new Promise<void>((resolve, reject) => (finish = () => save().then(resolve, reject))),
    );
    render(<Subscriber onHide={() => undefined} onPrepareExit={onPrepareExit} />);
    await settle();
    fake.emit("app://prepare-exit");
    await settle();
    expect(onPrepareExit).toHaveBeenCalledTimes(1);
    expect(fake.commands()).toEqual([]);
    await act(async () => finish());
    await settle();
    expect(fake.commands()).toEqual([["exit_app", {}]]);
  });

  it("stops listening when the component goes away", async () => {
    const fake = installFakeTransport();
    const onHide = vi.fn();
    const { unmount } = render(<Subscriber onHide={onHide} onPrepareExit={() => undefined} />);
    await settle();
    unmount();
    fake.emit("app://window-hide");
    fake.emit("app://prepare-exit");
    await settle();
    expect(onHide).not.toHaveBeenCalled();
    expect(fake.commands()).toEqual([]);
  });
});

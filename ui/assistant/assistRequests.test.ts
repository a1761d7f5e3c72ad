import { beforeEach, describe, expect, it, vi } from "vitest";
import { createAssistRequests, type AssistRequests } from "./assistRequests";

let bridge: AssistRequests;
beforeEach(() => {
  bridge = createAssistRequests();
});

describe("trigger", () => {
  it("does nothing without an assistant", () => {
    expect(() => bridge.trigger({ action: "polish", source: "selection" })).not.toThrow();
  });

  it("hands the request to the registered assistant", () => {
    const requestAssist = vi.fn();
    bridge.requestAssist = requestAssist;
    const request = { action: "summarize", source: "context-menu" as const, markdown: "# n" };
    bridge.trigger(request);
    expect(requestAssist).toHaveBeenCalledWith(request);
  });
});

import { describe, expect, it } from "vitest";
import { lazyBlockLayout } from "./lazyBlockLayout";

describe("lazyBlockLayout", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", false],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36", true],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/140.0.0.0 Safari/537.36", true],
    ["", false],
  ])("%s → %s", (agent, expected) => {
    expect(lazyBlockLayout(agent)).toBe(expected);
  });
});

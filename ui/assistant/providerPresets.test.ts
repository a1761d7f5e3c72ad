import { describe, expect, it } from "vitest";
import {
  aiProviderPresets,
  aiTimeoutRangeText,
  findAiProviderPreset,
  parseAiTimeoutSeconds,
  shownProviderOf,
  timeoutSecondsText,
} from "./providerPresets";

describe("provider presets", () => {
  it("list the services in order, each an https base with its path", () => {
    expect(aiProviderPresets.map(({ id, label, defaultModel }) => [id, label, defaultModel])).toEqual([
      ["openai", "OpenAI", "gpt-4o-mini"],
      ["deepseek", "DeepSeek", "deepseek-chat"],
      ["kimi", "Kimi (Moonshot)", "kimi-k2.5"],
      ["zhipu", "智谱 AI", "glm-4-flash"],
      ["custom", "自定义", ""],
    ]);
    for (const { id, baseUrl } of aiProviderPresets.slice(0, 4)) {
      expect(baseUrl, id).toMatch(id === "zhipu" ? /^https:\/\/[^/]+\/api\/paas\/v4$/ : /^https:\/\/[^/]+\/v1$/);
    }
    expect(findAiProviderPreset("custom")?.baseUrl).toBe("");
  });

  it("the OpenAI preset is the back end's default base URL", () => {
    expect(findAiProviderPreset("openai")?.baseUrl).toBe("https://api.openai.com/v1");
  });

  it.each([
    ["kimi", true],
    ["zhipu", true],
    ["moonshot", false],
    ["", false],
    ["OpenAI", false],
  ])("findAiProviderPreset(%j) finds one: %s", (id, found) => {
    expect(findAiProviderPreset(id) !== undefined).toBe(found);
  });

  it.each([
    ["moonshot", "kimi"],
    ["", "kimi"],
    ["kimi", "kimi"],
    ["openai", "openai"],
    ["my-gateway", "my-gateway"],
  ])("stored provider %j shows as %j", (stored, shown) => {
    expect(shownProviderOf(stored)).toBe(shown);
  });
});

describe("assistant timeout", () => {
  it.each<[string, number | null]>([
    ["10", 10],
    ["600", 600],
    [" 120 ", 120],
    ["0090", 90],
    ["", null],
    ["9", null],
    ["601", null],
    ["-20", null],
    ["+20", null],
    ["1.5e2", null],
    ["20s", null],
    ["１２０", null],
  ])("parseAiTimeoutSeconds(%j) is %j", (text, seconds) => {
    expect(parseAiTimeoutSeconds(text)).toBe(seconds);
  });

  it.each([
    [60000, "60"],
    [5000, "5"],
    [90500, "91"],
    [90499, "90"],
    [600000, "600"],
  ])("%i ms shows as %s seconds", (ms, text) => {
    expect(timeoutSecondsText(ms)).toBe(text);
  });

  it("names its range with an en dash", () => {
    expect(aiTimeoutRangeText).toBe("10–600 秒");
  });
});

import { describe, expect, it } from "vitest";
import type { ApplyMode } from "./applyAiResult";
import { aiActionLabel, aiActions, applyModeFor, findAiAction } from "./aiActions";

describe("assistant actions", () => {
  it("are polish, summarize and translate, in that order", () => {
    expect(aiActions.map(({ id, label, description }) => [id, label, description])).toEqual([
      ["polish", "润色", "优化表达，保留结构与含义"],
      ["summarize", "摘要", "生成要点摘要"],
      ["translate", "翻译", "译为简体中文"],
    ]);
    expect(findAiAction("custom")).toBeUndefined();
  });

  it.each([
    ["custom", "自定义"],
    ["polish", "润色"],
    ["translate", "翻译"],
    ["rewrite", "rewrite"],
  ])("label of %s is %s", (id, label) => {
    expect(aiActionLabel(id)).toBe(label);
  });

  it.each<[string, ApplyMode, ApplyMode]>([
    ["polish", "replace-selection", "replace-document"],
    ["summarize", "append", "append"],
    ["translate", "replace-selection", "replace-document"],
    ["custom", "replace-selection", "insert-cursor"],
    ["rewrite", "insert-cursor", "insert-cursor"],
  ])("%s applies as %s with a selection and %s without", (id, withSelection, without) => {
    expect(applyModeFor(id, true)).toBe(withSelection);
    expect(applyModeFor(id, false)).toBe(without);
  });
});

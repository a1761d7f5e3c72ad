import { describe, expect, it } from "vitest";
import { toolbarStatusText } from "./toolbarStatus";

describe("toolbarStatusText", () => {
  it.each([
    ["no note", "", false, false, "", "尚未打开笔记"],
    ["a clean note", "a.md", false, false, "# a", "a.md · 已全部保存"],
    ["a clean note whose saved text is empty", "a.md", false, false, "", "a.md"],
    ["unsaved changes", "a.md", false, true, "# a", "a.md · 有未保存的更改"],
    ["a silent save of a dirty note", "a.md", true, true, "# a", "a.md · 正在保存…"],
    ["a silent save of a clean note", "a.md", true, false, "# a", "a.md · 正在保存… · 已全部保存"],
    ["a dirty note with nothing open", "", false, true, "", "尚未打开笔记 · 有未保存的更改"],
  ])("%s", (_label, displayPath, isSaving, isDirty, savedContent, expected) => {
    expect(toolbarStatusText({ displayPath, isSaving, isDirty, savedContent })).toBe(expected);
  });
});

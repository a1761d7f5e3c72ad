import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { EditorToolbar } from "./ShellLayout";
import { setEditWaiting, statusWithWaitingEdit, toolbarStatusText } from "./toolbarStatus";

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

describe("the status while a long note's edit waits to be written out", () => {
  it.each([
    ["a clean note", "a.md · 已全部保存", true, "a.md · 有未保存的更改"],
    ["already unsaved", "a.md · 有未保存的更改", true, "a.md · 有未保存的更改"],
    ["while saving", "a.md · 正在保存…", true, "a.md · 正在保存…"],
    ["nothing waits", "a.md · 已全部保存", false, "a.md · 已全部保存"],
    ["a changed file on disk", "a.md · 磁盘上的文件已被修改", true, "a.md · 磁盘上的文件已被修改"],
  ])("%s", (_label, status, waiting, expected) => {
    expect(statusWithWaitingEdit(status, waiting)).toBe(expected);
  });

  it("the toolbar follows the waiting edit", () => {
    render(<EditorToolbar status="a.md · 已全部保存" onOpenSettings={() => undefined} />);
    const shown = () => document.querySelector(".toolbar-status")!;
    expect(shown()).toHaveTextContent("a.md · 已全部保存");
    act(() => setEditWaiting(true));
    expect(shown()).toHaveTextContent("a.md · 有未保存的更改");
    expect(shown()).toHaveAttribute("title", "a.md · 有未保存的更改");
    act(() => setEditWaiting(false));
    expect(shown()).toHaveTextContent("a.md · 已全部保存");
  });
});

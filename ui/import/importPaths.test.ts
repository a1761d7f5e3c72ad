import { describe, expect, it } from "vitest";
import {
  importKindOf,
  importTitleOf,
  isImportablePath,
  isMarkdownPath,
  isStructuredPath,
  splitImportPaths,
} from "./importPaths";

describe("import paths", () => {
  it.each<[string, boolean, boolean]>([
    ["/a/b.md", true, false],
    [" /a/b.MARKDOWN ", true, false],
    ["/a/报告.DOCX", false, true],
    ["C:\\x\\y.Txt", false, true],
    ["/a/b.csv", false, true],
    ["/a/b.xlsx", false, true],
    ["/a/b.xls", false, true],
    ["/a/b.pdf", false, false],
    ["/a/b.md.bak", false, false],
    ["/a/md", false, false],
  ])("%j: markdown %s, structured %s", (path, markdown, structured) => {
    expect(isMarkdownPath(path)).toBe(markdown);
    expect(isStructuredPath(path)).toBe(structured);
    expect(isImportablePath(path)).toBe(markdown || structured);
  });

  it("splits trimmed paths by class, in order, and drops the rest", () => {
    expect(splitImportPaths([" /b.md", "/x.docx", "/c.pdf", "/a.markdown ", "/y.csv"])).toEqual({
      markdown: ["/b.md", "/a.markdown"],
      structured: ["/x.docx", "/y.csv"],
    });
  });

  it.each<[string[], string | null]>([
    [[], null],
    [["/a.pdf", "/b.png"], null],
    [["/a.md", "/b.pdf"], "markdown"],
    [["/a.xlsx", "/b.xlsx"], "structured"],
    [["/a.md", "/b.txt"], "mixed"],
  ])("kind of %j is %j", (paths, kind) => {
    expect(importKindOf(paths)).toBe(kind);
  });

  it.each([
    ["/home/me/报告.DOCX", "报告"],
    ["C:\\Users\\me\\表 1.xlsx", "表 1"],
    ["/a/ notes .txt", "notes"],
    ["/a/a.tar.md", "a.tar"],
    ["/a/b.txt.txt", "b.txt"],
    ["/a/.md", "整理笔记"],
    ["/a/ .csv", "整理笔记"],
    ["/a/noext", "noext"],
    // Controls and direction characters of a name from outside are dropped.
    ["/a/abc\u202eDM.exe.docx", "abcDM.exe"],
    ["/a/\ufeff报\n告\r.txt", "报告"],
    ["/a/a\tb\u001b[1m\u0085\u2066c\u2069.csv", "ab[1mc"],
    ["/a/\u202a\u202c.xlsx", "整理笔记"],
    ["/a/2024\u200f-01\u200f-02.txt", "2024-01-02"],
    ["/a/a\u200b\u200c\u200d\u2060\u00ad\u061c\u200eb\u2028\u2029.docx", "ab"],
    ["/a/tag\u{e0041}\u{e007f}ged\ufe0f.csv", "tagged"],
    ["/a/caf\u00e9 \u4e2d.txt", "caf\u00e9 \u4e2d"],
  ])("title of %j is %j", (path, title) => {
    expect(importTitleOf(path)).toBe(title);
  });
});

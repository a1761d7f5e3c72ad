import { describe, expect, it } from "vitest";
import type { VaultFileEntry } from "../native/types";
import { deflatedBomb, docxOf, utf8, workbookOf, zipOf } from "../testing/importFixtures";
import { entryTooLargeMessage } from "./archiveLimits";
import { installFakeTransport } from "../testing/fakeTransport";
import {
  MAX_SOURCE_FILE_BYTES,
  MAX_SOURCE_TEXT_BYTES,
  readImportSource,
  sourceTooLargeMessage,
  spreadsheetToText,
  textTooLargeMessage,
} from "./importSource";
import {
  AI_IMPORT_INSTRUCTION,
  EMPTY_AI_REPLY_MESSAGE,
  EMPTY_SOURCE_MESSAGE,
  GUIDE_MISMATCH_MESSAGE,
  IMPORT_PICKER_OPTIONS,
  organizeAndImport,
  pickAndOrganizeImport,
  UNRECOGNISED_MESSAGE,
  uniqueImportName,
} from "./organizeImport";

const guide = "No 1.【甲】\n特点：快  准\n武器：长剑";
const guideNote = (title: string) => `# ${title}\n\n## No 1 · 甲\n\n- **特点**：快 · 准\n- **武器**：长剑`;

// A vault of notes on disk behind the fake transport; outside files by path.
function vaultWith(
  outside: Record<string, Uint8Array | string | Error>,
  notes: string[] = [],
  reply?: (request: Record<string, unknown>) => unknown,
) {
  const written: Record<string, string> = {};
  const transport = installFakeTransport((cmd, args) => {
    const path = args.path as string;
    // As the back end refuses a file past the size the page asks for.
    const file = outside[path];
    const size =
      typeof file === "string" ? new TextEncoder().encode(file).byteLength : (file as Uint8Array)?.byteLength;
    if (typeof args.maxBytes === "number" && size !== undefined && size > args.maxBytes) {
      return new Error(sourceTooLargeMessage(args.maxBytes));
    }
    switch (cmd) {
      case "read_file": {
        const file = outside[path];
        if (file instanceof Error) return file;
        return typeof file === "string" ? file : new Error(`读取失败: ${path}: not found`);
      }
      case "read_binary_file": {
        const file = outside[path];
        if (file instanceof Error) return file;
        return ArrayBuffer.isView(file)
          ? Buffer.from(file as Uint8Array).toString("base64")
          : new Error(`读取失败: ${path}: not found`);
      }
      case "list_vault_files":
        return { files: notes.map((relative) => ({ path: `/v/${relative}`, relative })), folders: [] };
      case "create_note":
        return `/v/${args.relativePath as string}`;
      case "write_file":
        written[path] = args.content as string;
        return null;
      case "ai_assist":
        return reply ? reply(args.request as Record<string, unknown>) : new Error("AI 功能未启用");
      default:
        return null;
    }
  });
  return { transport, written };
}

describe("reading outside files", () => {
  it("a .docx gives its paragraphs as raw text", async () => {
    vaultWith({ "/in/报告.DOCX": await docxOf(["第一段", "第二段 & 更多"]) });
    expect((await readImportSource("/in/报告.DOCX")).trim()).toBe("第一段\n\n第二段 & 更多");
  });

  it("a workbook gives one section per non-empty sheet, in order", async () => {
    const bytes = workbookOf({
      人物: [
        ["名", "级"],
        ["甲", 3],
      ],
      空: [],
      武器: [["剑"]],
    });
    expect(await spreadsheetToText(bytes, "/in/表.xlsx")).toBe("## 人物\n\n名,级\n甲,3\n\n## 武器\n\n剑");
  });

  it("an old .xls is read the same way", async () => {
    const bytes = workbookOf({ S: [["a", "b"]] }, "xls");
    expect(await spreadsheetToText(bytes, "/in/t.XLS")).toBe("## S\n\na,b");
  });

  it.each<[string, Uint8Array, string]>([
    ["as it is", utf8("a,b\n1,2"), "a,b\n1,2"],
    ["without its byte-order mark", new Uint8Array([0xef, 0xbb, 0xbf, ...utf8("名,值")]), "名,值"],
    ["with replacement characters when not UTF-8", new Uint8Array([0x61, 0xc4, 0xe3, 0x2c, 0x62]), "a\uFFFD\uFFFD,b"],
  ])("a .csv is decoded %s and not parsed", async (_label, bytes, text) => {
    expect(await spreadsheetToText(bytes, "/in/t.CSV")).toBe(text);
  });

  it("a .txt is read as the command's UTF-8 text", async () => {
    const { transport } = vaultWith({ "/in/a.txt": "文本" });
    expect(await readImportSource("/in/a.txt")).toBe("文本");
    expect(transport.commands()).toEqual([["read_file", { path: "/in/a.txt", maxBytes: MAX_SOURCE_TEXT_BYTES }]]);
  });

  // Each read tells the back end the most it takes, so a larger file is refused on its size
  // before it crosses to the page.
  it.each<[string, number]>([
    ["/in/a.txt", MAX_SOURCE_TEXT_BYTES],
    ["/in/a.csv", MAX_SOURCE_TEXT_BYTES],
    ["/in/a.docx", MAX_SOURCE_FILE_BYTES],
    ["/in/a.xlsx", MAX_SOURCE_FILE_BYTES],
    ["/in/a.xls", MAX_SOURCE_FILE_BYTES],
  ])("%s is read at most %i bytes", async (path, limit) => {
    const { transport } = vaultWith({});
    await readImportSource(path).catch(() => undefined);
    expect(transport.commands()).toEqual([[expect.stringMatching(/^read_/), { path, maxBytes: limit }]]);
  });
});

describe("uniqueImportName", () => {
  const notes = (...relative: string[]): VaultFileEntry[] => relative.map((r) => ({ path: `/v/${r}`, relative: r }));
  it.each<[string, string[], string]>([
    ["报告", [], "报告.md"],
    ["报告", ["报告.md", "报告-1.md"], "报告-2.md"],
    ["报告", ["F/报告.md"], "报告.md"],
    ["报告", ["报告.MD"], "报告.md"],
    ['a<b>:c"d/e\\f|g?h*', [], "abcdefgh.md"],
    ["??", [], "整理笔记.md"],
    ["整理笔记", ["整理笔记.md"], "整理笔记-1.md"],
    ["abc\u202eDM.exe", [], "abcDM.exe.md"],
    ["a\u0007\u007f\u009bb\ufeff", [], "ab.md"],
  ])("%j with %j taken gives %s", (title, taken, name) => {
    expect(uniqueImportName(notes(...taken), title)).toBe(name);
  });
});

const bomb = zipOf([{ name: "word/document.xml", deflated: deflatedBomb(100), declaredSize: 2000 }]);
const sheetBomb = zipOf([{ name: "xl/worksheets/sheet1.xml", deflated: deflatedBomb(100), declaredSize: 100 << 20 }]);

describe("organizeAndImport", () => {
  it("by the rules: a new root note under a free name holds the tidied text", async () => {
    const { written, transport } = vaultWith({ "/in/攻略.txt": guide }, ["攻略.md"]);
    const result = await organizeAndImport("/v", "/in/攻略.txt");
    expect(result).toEqual({ path: "/v/攻略-1.md", relative: "攻略-1.md", markdown: guideNote("攻略") });
    expect(written).toEqual({ "/v/攻略-1.md": guideNote("攻略") });
    expect(transport.commands().map(([cmd]) => cmd)).toEqual([
      "read_file",
      "list_vault_files",
      "create_note",
      "write_file",
    ]);
  });

  it.each<[string, () => Promise<Uint8Array>]>([
    ["/in/报告.DOCX", () => docxOf(guide.split("\n"))],
    ["/in/报告.xlsx", async () => workbookOf({ 攻略: guide.split("\n").map((line) => [line]) })],
  ])("by the rules from %s", async (path, make) => {
    const { written } = vaultWith({ [path]: await make() });
    const result = await organizeAndImport("/v", path, "rules");
    expect(result.relative).toBe("报告.md");
    expect(written["/v/报告.md"]).toContain("## No 1 · 甲");
    expect(written["/v/报告.md"]).toContain("- **武器**：长剑");
  });

  it("by the assistant: the fixed instruction, the title, and the reply trimmed", async () => {
    const requests: Record<string, unknown>[] = [];
    const { written } = vaultWith({ "/in/会议.txt": "随便写的会议记录" }, [], (request) => {
      requests.push(request);
      return { action: "custom", content: "\n# 会议\n\n- 要点\n", model: "m", usage: null };
    });
    const result = await organizeAndImport("/v", "/in/会议.txt", "ai");
    expect(requests).toEqual([
      { action: "custom", markdown: "随便写的会议记录", noteTitle: "会议", instruction: AI_IMPORT_INSTRUCTION },
    ]);
    expect(written).toEqual({ "/v/会议.md": "# 会议\n\n- 要点" });
    expect(result.relative).toBe("会议.md");
  });

  it.each<[string, Record<string, Uint8Array | string | Error>, string, "rules" | "ai", string]>([
    ["an empty text", { "/in/a.txt": " \n " }, "/in/a.txt", "rules", EMPTY_SOURCE_MESSAGE],
    [
      "a workbook of empty sheets",
      { "/in/a.xlsx": workbookOf({ A: [], B: [[""]] }) },
      "/in/a.xlsx",
      "rules",
      EMPTY_SOURCE_MESSAGE,
    ],
    [
      "a guide whose fields do not match",
      { "/in/a.txt": "【甲】 特点 很快" },
      "/in/a.txt",
      "rules",
      GUIDE_MISMATCH_MESSAGE,
    ],
    ["a text without structure", { "/in/a.txt": "只是一段话" }, "/in/a.txt", "rules", UNRECOGNISED_MESSAGE],
    [
      "a .txt that is not UTF-8",
      { "/in/a.txt": new Error("读取失败: stream did not contain valid UTF-8") },
      "/in/a.txt",
      "rules",
      "读取失败: stream did not contain valid UTF-8",
    ],
    [
      "a damaged .docx",
      { "/in/a.docx": utf8("PK\u0003\u0004 not really a zip") },
      "/in/a.docx",
      "rules",
      "Corrupted zip: can't find end of central directory",
    ],
    ["a refused assistant", { "/in/a.txt": "文字" }, "/in/a.txt", "ai", "AI 功能未启用"],
    // 100 MiB behind 100 KB, refused before either reader or the assistant sees it.
    [
      "a .docx bomb, by the rules",
      { "/in/a.docx": bomb },
      "/in/a.docx",
      "rules",
      entryTooLargeMessage("word/document.xml"),
    ],
    [
      "a .docx bomb, by the assistant",
      { "/in/a.docx": bomb },
      "/in/a.docx",
      "ai",
      entryTooLargeMessage("word/document.xml"),
    ],
    [
      "an .xlsx bomb",
      { "/in/a.xlsx": sheetBomb },
      "/in/a.xlsx",
      "rules",
      entryTooLargeMessage("xl/worksheets/sheet1.xml"),
    ],
    [
      "an .xlsx bomb named .xls",
      { "/in/a.xls": sheetBomb },
      "/in/a.xls",
      "ai",
      entryTooLargeMessage("xl/worksheets/sheet1.xml"),
    ],
    [
      "a .txt past what the tidy and the assistant take",
      { "/in/a.txt": "字".repeat(MAX_SOURCE_TEXT_BYTES / 3 + 1) },
      "/in/a.txt",
      "ai",
      "文件过大：超过 2 MB，无法整理。",
    ],
    [
      "a .docx past the size read across",
      { "/in/a.docx": new Uint8Array(MAX_SOURCE_FILE_BYTES + 1) },
      "/in/a.docx",
      "rules",
      "文件过大：超过 64 MB，无法整理。",
    ],
  ])("fails on %s with its message and writes nothing", async (_label, outside, path, mode, message) => {
    const { written } = vaultWith(outside);
    const failure = await organizeAndImport("/v", path, mode).catch((reason: unknown) => reason);
    const text = failure instanceof Error ? failure.message : String(failure);
    expect(text).toBe(message);
    expect(written).toEqual({});
  });

  it("a .docx whose text is past what the tidy and the assistant take fails", async () => {
    vaultWith({ "/in/a.docx": await docxOf(["a".repeat(MAX_SOURCE_TEXT_BYTES + 1)]) });
    await expect(organizeAndImport("/v", "/in/a.docx")).rejects.toThrow(textTooLargeMessage());
    expect(textTooLargeMessage()).toBe("文件过大：其中的文字超过 2 MB，无法整理。");
  });

  it("an empty assistant reply fails", async () => {
    vaultWith({ "/in/a.txt": "文字" }, [], () => ({ action: "custom", content: "  ", model: "m", usage: null }));
    await expect(organizeAndImport("/v", "/in/a.txt", "ai")).rejects.toThrow(EMPTY_AI_REPLY_MESSAGE);
  });
});

describe("pickAndOrganizeImport", () => {
  it("asks the picker for one file with the four filters", async () => {
    const { transport } = vaultWith({});
    expect(await pickAndOrganizeImport("/v", "rules")).toBeNull();
    expect(transport.calls).toContainEqual(["service:dialog.open", { options: IMPORT_PICKER_OPTIONS }]);
    expect(IMPORT_PICKER_OPTIONS.filters.map((filter) => filter.name)).toEqual([
      "可整理文档",
      "纯文本",
      "Word",
      "表格",
    ]);
  });
});

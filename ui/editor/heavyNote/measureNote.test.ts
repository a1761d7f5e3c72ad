import { describe, expect, it } from "vitest";
import { generateNote } from "../../../bench/editor/benchNote.mjs";
import { realStyleNotes } from "../markdown/fixtures/realFileNotes";
import { roundTrips } from "../markdown/fixtures/markdownRoundTrips";
import { HEAVY_NOTE_LIMITS, heavyNoteNotice } from "./limits";
import { heavyNoteReason, measureNote } from "./measureNote";
import { formulaOf, heavyNotes, mermaidOfNodes } from "./testing/heavyNotes";

describe("notes too much for the editor", () => {
  it.each(heavyNotes)("%s opens as plain text", (_name, note, limit) => {
    const reason = heavyNoteReason(note());
    expect(reason?.limit).toBe(limit);
    expect(reason!.count).toBeGreaterThan(HEAVY_NOTE_LIMITS[reason!.limit]);
  });

  it("says why, in a line", () => {
    expect(heavyNoteNotice({ limit: "tableCells", count: 1_000_002 })).toBe(
      "此笔记表格过大（1000002 个单元格，上限 10000 个），已以纯文本打开：可照常编辑，保存时原样写回",
    );
    expect(heavyNoteNotice({ limit: "depth", count: 60 })).toBe(
      "此笔记列表或引用嵌套过深（60 层，上限 32 层），已以纯文本打开：可照常编辑，保存时原样写回",
    );
  });
});

// The format's fixtures of a depth beyond what the editor shows: the reader keeps what lies past
// its limit, and the editor takes them as plain text.
const DEEP_ON_PURPOSE = new Set([
  "a list nested deeper than the reader nests keeps every level and what follows",
  "quotes nested deeper than the reader nests keep their text",
  "emphasis nested ten thousand deep merges into one",
]);

describe("notes the editor shows", () => {
  it.each([...DEEP_ON_PURPOSE])("the format's fixture %s opens as plain text", (name) => {
    const trip = roundTrips.find((candidate) => candidate.name === name);
    expect(typeof trip?.input).toBe("string");
    expect(heavyNoteReason(trip!.input as string)).not.toBeNull();
  });

  const ordinary: [string, string][] = [
    ["the benchmarks' 1 MiB note", generateNote(1024 * 1024)],
    ["the benchmarks' 100 KB note", generateNote(100 * 1024)],
    ...realStyleNotes.map(({ name, text }): [string, string] => [name, text]),
    ...roundTrips.flatMap((trip): [string, string][] =>
      typeof trip.input === "string" && !DEEP_ON_PURPOSE.has(trip.name) ? [[trip.name, trip.input]] : [],
    ),
    [
      "Vietnamese and Zalgo-light marks",
      "Tiếng Việt có dấu: ệ ộ ữ; a\u0301\u0302\u0303\u0304 " + "e\u0300".repeat(2_000) + "\n",
    ],
    [
      "a table of 1,000 x 5 cells",
      "| a | b | c | d | e |\n|---|---|---|---|---|\n" + "| 1 | 2 | 3 | 4 | 5 |\n".repeat(1_000),
    ],
    ["a list nested 12 deep", Array.from({ length: 12 }, (_, i) => "  ".repeat(i) + `- level ${i}`).join("\n")],
    ["three formulas of 9,999 characters", Array.from({ length: 3 }, () => `$$\n${formulaOf(9_999)}\n$$\n`).join("\n")],
    ["200 formulas of 1,000 characters", Array.from({ length: 200 }, () => `$$\n${formulaOf(1_000)}\n$$\n`).join("\n")],
    ["a formula of 400,000 characters (shown as its source)", `$$\n${formulaOf(400_000)}\n$$\n`],
    ["a diagram of 300 nodes (shown as its source)", "```mermaid\n" + mermaidOfNodes(300) + "\n```\n"],
    ["a rule of dashes and stars", "- - -\n\n* * * * *\n\n" + "*".repeat(80) + "\n"],
  ];

  it.each(ordinary)("%s opens in the editor", (_name, note) => {
    expect(heavyNoteReason(note)).toBeNull();
  });

  it("the 1 MiB note is well inside every limit", () => {
    const measure = measureNote(generateNote(1024 * 1024));
    for (const [limit, value] of Object.entries(measure))
      expect(value, limit).toBeLessThanOrEqual(HEAVY_NOTE_LIMITS[limit as keyof typeof HEAVY_NOTE_LIMITS] / 2);
  });
});

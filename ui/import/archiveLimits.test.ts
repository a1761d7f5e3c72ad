import { describe, expect, it } from "vitest";
import { deflatedBomb, docxOf, utf8, workbookOf, zipOf } from "../testing/importFixtures";
import { checkArchiveSize, entryTooLargeMessage, MAX_ENTRY_BYTES, totalTooLargeMessage } from "./archiveLimits";

const MiB = 1 << 20;
const small = { entry: 4 * MiB, total: 10 * MiB };

describe("archive limits", () => {
  it.each<[string, Uint8Array, string | null]>([
    [
      "an entry the directory says is too large",
      zipOf([{ name: "word/document.xml", deflated: deflatedBomb(5), declaredSize: 5 * MiB }]),
      entryTooLargeMessage("word/document.xml", small.entry),
    ],
    [
      "an entry that lies about its size",
      zipOf([{ name: "word/document.xml", deflated: deflatedBomb(5), declaredSize: 1000 }]),
      entryTooLargeMessage("word/document.xml", small.entry),
    ],
    [
      "entries the directory says are too large together",
      zipOf([1, 2, 3].map((n) => ({ name: `xl/s${n}.xml`, deflated: deflatedBomb(1), declaredSize: 4 * MiB }))),
      totalTooLargeMessage(small.total),
    ],
    [
      "entries that lie about their sizes together",
      zipOf([1, 2, 3].map((n) => ({ name: `xl/s${n}.xml`, deflated: deflatedBomb(4), declaredSize: 10 }))),
      totalTooLargeMessage(small.total),
    ],
    [
      "an entry whose directory says it holds no data",
      zipOf([{ name: "xl/s.xml", deflated: deflatedBomb(5), declaredSize: 0, declaredCompressedSize: 0 }]),
      entryTooLargeMessage("xl/s.xml", small.entry),
    ],
    [
      "a streamed entry of no stated size anywhere",
      zipOf([
        { name: "xl/s.xml", deflated: deflatedBomb(5), declaredSize: 0, declaredCompressedSize: 0, streamed: true },
      ]),
      entryTooLargeMessage("xl/s.xml", small.entry),
    ],
    [
      "a stored entry past the limit",
      zipOf([{ name: "big.bin", stored: new Uint8Array(5 * MiB), declaredSize: 10 }]),
      entryTooLargeMessage("big.bin", small.entry),
    ],
    [
      "entries within the limits",
      zipOf([
        { name: "a.xml", deflated: deflatedBomb(3), declaredSize: 3 * MiB },
        { name: "b.xml", stored: utf8("b"), declaredSize: 1 },
      ]),
      null,
    ],
    ["bytes that are no archive", utf8("plain text"), null],
    [
      "an archive without its directory",
      zipOf([{ name: "a.xml", deflated: deflatedBomb(5), declaredSize: 1 }]).subarray(0, 100),
      null,
    ],
  ])("%s", async (_label, bytes, message) => {
    const checked = checkArchiveSize(bytes, small);
    if (message) await expect(checked).rejects.toThrow(message);
    else await expect(checked).resolves.toBeUndefined();
  });

  it("lets the files it is made for through", async () => {
    await expect(checkArchiveSize(await docxOf(["一段"]))).resolves.toBeUndefined();
    await expect(checkArchiveSize(workbookOf({ S: [["a", 1]] }))).resolves.toBeUndefined();
  });

  it("stops inflating a bomb at the limit", async () => {
    // 1 GiB behind 1 MB of data, the directory claiming 1 KB: refused once 64 MiB are out.
    const bomb = zipOf([{ name: "word/document.xml", deflated: deflatedBomb(1024), declaredSize: 1024 }]);
    expect(bomb.byteLength).toBeLessThan(2 * MiB);
    await expect(checkArchiveSize(bomb)).rejects.toThrow(entryTooLargeMessage("word/document.xml", MAX_ENTRY_BYTES));
  });
});

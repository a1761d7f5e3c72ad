import { describe, expect, it } from "vitest";
import { deflatedBomb, docxOf, utf8, workbookOf, zipOf } from "../testing/importFixtures";
import JSZip from "jszip";
import {
  archiveForReader,
  checkArchiveSize,
  entryTooLargeMessage,
  MAX_ENTRY_BYTES,
  tooManyEntriesMessage,
  totalTooLargeMessage,
} from "./archiveLimits";

const MiB = 1 << 20;
const small = { entry: 4 * MiB, total: 10 * MiB };

// The archive with its end record's entry count set to `count`.
function countedAs(bytes: Uint8Array, count: number): Uint8Array {
  const out = bytes.slice();
  const view = new DataView(out.buffer);
  view.setUint16(out.byteLength - 22 + 8, count, true);
  view.setUint16(out.byteLength - 22 + 10, count, true);
  return out;
}

function behind(prefix: Uint8Array, bytes: Uint8Array): Uint8Array {
  const out = new Uint8Array(prefix.byteLength + bytes.byteLength);
  out.set(prefix);
  out.set(bytes, prefix.byteLength);
  return out;
}

const namesIn = async (bytes: Uint8Array) => Object.keys((await JSZip.loadAsync(bytes)).files).sort();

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
    [
      "a bomb behind bytes in front of the archive",
      behind(
        new Uint8Array(1024).fill(7),
        zipOf([{ name: "word/document.xml", deflated: deflatedBomb(5), declaredSize: 1 }]),
      ),
      entryTooLargeMessage("word/document.xml", small.entry),
    ],
    [
      "a bomb behind a readable archive's own signature",
      behind(
        utf8("PK\u0003\u0004"),
        zipOf([{ name: "word/document.xml", deflated: deflatedBomb(5), declaredSize: 1 }]),
      ),
      entryTooLargeMessage("word/document.xml", small.entry),
    ],
    [
      "more entries than an archive of the kind holds",
      zipOf(Array.from({ length: 5001 }, (_, n) => ({ name: `p/${n}.xml`, stored: utf8("x"), declaredSize: 1 }))),
      tooManyEntriesMessage(),
    ],
    [
      "an end record that counts too many entries",
      countedAs(zipOf([{ name: "a.xml", stored: utf8("a"), declaredSize: 1 }]), 60000),
      tooManyEntriesMessage(),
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

  // The reader gets an archive of what was counted: a directory that counts fewer entries
  // than it holds cannot slip a bomb past the count.
  it.each<[string, number, string[]]>([
    ["no entry", 0, []],
    ["one entry", 1, ["[Content_Types].xml"]],
  ])("an end record that counts %s gives the reader only that", async (_label, count, names) => {
    const archive = countedAs(
      zipOf([
        { name: "[Content_Types].xml", stored: utf8("<Types/>"), declaredSize: 8 },
        { name: "word/document.xml", deflated: deflatedBomb(100), declaredSize: 10 },
      ]),
      count,
    );
    const forReader = await archiveForReader(archive, small);
    expect(await namesIn(forReader)).toEqual(names);
    expect(forReader.byteLength).toBeLessThan(200);
  });

  it("gives the reader the archive without the bytes in front of it", async () => {
    const archive = await docxOf(["一段"]);
    const forReader = await archiveForReader(behind(new Uint8Array(1024), archive));
    expect(await namesIn(forReader)).toEqual(await namesIn(archive));
    const document = await (await JSZip.loadAsync(forReader)).file("word/document.xml")!.async("string");
    expect(document).toContain("一段");
  });

  it("gives the reader an entry's bytes as counted, whatever the local header says", async () => {
    // A streamed entry has no sizes of its own: the reader gets the data the count inflated.
    const archive = zipOf([
      { name: "a.xml", deflated: deflatedBomb(1), declaredSize: 0, declaredCompressedSize: 0, streamed: true },
    ]);
    const file = (await JSZip.loadAsync(await archiveForReader(archive, small))).file("a.xml")!;
    expect((await file.async("uint8array")).byteLength).toBe(MiB);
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

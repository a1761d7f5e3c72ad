// Outside files made by the tests themselves: a .docx as a zip of its XML parts, workbooks
// written with the spreadsheet library, and archives built field by field.
import * as XLSX from "@e965/xlsx";
import JSZip from "jszip";
import { constants as zlibConstants, deflateRawSync } from "node:zlib";

const escapeXml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

export async function docxOf(paragraphs: string[]): Promise<Uint8Array> {
  const zip = new JSZip();
  zip.file(
    "[Content_Types].xml",
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>`,
  );
  zip.file(
    "_rels/.rels",
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>`,
  );
  const body = paragraphs
    .map((text) => `<w:p><w:r><w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r></w:p>`)
    .join("");
  zip.file(
    "word/document.xml",
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`,
  );
  return zip.generateAsync({ type: "uint8array" });
}

export function workbookOf(sheets: Record<string, unknown[][]>, bookType: "xlsx" | "xls" = "xlsx"): Uint8Array {
  const workbook = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) {
    XLSX.utils.book_append_sheet(workbook, XLSX.utils.aoa_to_sheet(rows), name);
  }
  return new Uint8Array(XLSX.write(workbook, { type: "array", bookType }) as ArrayBuffer);
}

export const utf8 = (text: string) => new TextEncoder().encode(text);

export interface ZipEntrySpec {
  name: string;
  // Raw deflate data (method 8), or the bytes themselves, stored (method 0).
  deflated?: Uint8Array;
  stored?: Uint8Array;
  // What the directory says the entry expands to; a lying archive says less.
  declaredSize: number;
  // What the directory says the data takes, when it is not the truth; the local header
  // always tells the truth.
  declaredCompressedSize?: number;
  // Sizes left out of the local header, as a writer that streams its entries does.
  streamed?: boolean;
}

/** A zip archive written field by field, so that its directory can say what it likes. */
export function zipOf(entries: ZipEntrySpec[]): Uint8Array {
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = utf8(entry.name);
    const data = entry.deflated ?? entry.stored ?? new Uint8Array();
    const method = entry.deflated ? 8 : 0;
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(8, method, true);
    local.setUint16(6, entry.streamed ? 0x08 : 0, true);
    local.setUint32(18, entry.streamed ? 0 : data.byteLength, true);
    local.setUint32(22, entry.streamed ? 0 : entry.declaredSize, true);
    local.setUint16(26, name.byteLength, true);
    parts.push(new Uint8Array(local.buffer), name, data);
    const record = new DataView(new ArrayBuffer(46));
    record.setUint32(0, 0x02014b50, true);
    record.setUint16(4, 20, true);
    record.setUint16(6, 20, true);
    record.setUint16(10, method, true);
    record.setUint32(20, entry.declaredCompressedSize ?? data.byteLength, true);
    record.setUint32(24, entry.declaredSize, true);
    record.setUint16(28, name.byteLength, true);
    record.setUint32(42, offset, true);
    central.push(new Uint8Array(record.buffer), name);
    offset += 30 + name.byteLength + data.byteLength;
  }
  const directorySize = central.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((sum, part) => sum + part.byteLength, 0));
  let at = 0;
  for (const part of all) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}

/**
 * Raw deflate data that expands to `mebibytes` MiB of "a": one fully flushed block repeated,
 * so a bomb of any size costs the test only its compressed bytes.
 */
export function deflatedBomb(mebibytes: number): Uint8Array {
  const block = new Uint8Array(deflateRawSync(Buffer.alloc(1 << 20, "a"), { finishFlush: zlibConstants.Z_FULL_FLUSH }));
  const last = new Uint8Array(deflateRawSync(Buffer.alloc(0)));
  const out = new Uint8Array(block.byteLength * mebibytes + last.byteLength);
  for (let i = 0; i < mebibytes; i++) out.set(block, i * block.byteLength);
  out.set(last, block.byteLength * mebibytes);
  return out;
}

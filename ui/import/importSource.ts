// Reading an outside text, Word or spreadsheet file as plain text. The two readers are large
// and loaded the first time a file of their kind comes in.
import { readBinaryFile, readFile } from "../native/vaultCommands";
import { archiveForReader } from "./archiveLimits";

const MB = 1024 * 1024;
// A Word or spreadsheet file is refused on its size before it is read across the bridge.
export const MAX_SOURCE_FILE_BYTES = 64 * MB;
// Text beyond this is more than the tidy rules get through without the page stopping, and
// more than one request to the assistant may carry.
export const MAX_SOURCE_TEXT_BYTES = 2 * MB;
// The back end's refusal of a file past `limit` bytes.
export const sourceTooLargeMessage = (limit: number) => `文件过大：超过 ${limit / MB} MB，无法整理。`;
export const textTooLargeMessage = (limit = MAX_SOURCE_TEXT_BYTES) =>
  `文件过大：其中的文字超过 ${limit / MB} MB，无法整理。`;

function utf8Length(text: string): number {
  let length = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) length += 1;
    else if (unit < 0x800) length += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff) {
      length += 4;
      i += 1;
    } else length += 3;
  }
  return length;
}

function withinTextLimit(text: string): string {
  if (utf8Length(text) > MAX_SOURCE_TEXT_BYTES) throw new Error(textTooLargeMessage());
  return text;
}

// The bytes as a standalone ArrayBuffer (a view may sit inside a larger buffer).
function arrayBufferOf(bytes: Uint8Array): ArrayBuffer {
  const copy = new Uint8Array(bytes.byteLength);
  copy.set(bytes);
  return copy.buffer;
}

export async function extractDocxText(bytes: Uint8Array): Promise<string> {
  const checked = await archiveForReader(bytes);
  const { default: mammoth } = await import("mammoth");
  const result = await mammoth.extractRawText({ arrayBuffer: arrayBufferOf(checked) });
  return result.value;
}

export async function spreadsheetToText(bytes: Uint8Array, path: string): Promise<string> {
  if (path.toLowerCase().endsWith(".csv")) {
    // UTF-8 only; the decoder drops a byte-order mark and replaces what is not UTF-8.
    return new TextDecoder("utf-8").decode(bytes);
  }
  // An .xls may hold an .xlsx's zip as well: the reader goes by the bytes, not the name.
  const checked = await archiveForReader(bytes);
  const XLSX = await import("@e965/xlsx");
  const workbook = XLSX.read(checked, { type: "array" });
  const sections: string[] = [];
  for (const name of workbook.SheetNames) {
    const sheet = workbook.Sheets[name];
    if (!sheet) continue;
    const csv = XLSX.utils.sheet_to_csv(sheet).trim();
    if (csv) sections.push(`## ${name}\n\n${csv}`);
  }
  return sections.join("\n\n").trim();
}

export async function readImportSource(path: string): Promise<string> {
  const lower = path.toLowerCase();
  if (lower.endsWith(".docx")) {
    return withinTextLimit(await extractDocxText(await readBinaryFile(path, MAX_SOURCE_FILE_BYTES)));
  }
  if (lower.endsWith(".csv")) return spreadsheetToText(await readBinaryFile(path, MAX_SOURCE_TEXT_BYTES), path);
  if (lower.endsWith(".xlsx") || lower.endsWith(".xls")) {
    return withinTextLimit(await spreadsheetToText(await readBinaryFile(path, MAX_SOURCE_FILE_BYTES), path));
  }
  return readFile(path, MAX_SOURCE_TEXT_BYTES);
}

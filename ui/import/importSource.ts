// Reading an outside text, Word or spreadsheet file as plain text. The two readers are large
// and loaded the first time a file of their kind comes in.
import { readBinaryFile, readFile } from "../native/vaultCommands";
import { checkArchiveSize } from "./archiveLimits";

// The bytes as a standalone ArrayBuffer (a view may sit inside a larger buffer).
function arrayBufferOf(bytes: Uint8Array): ArrayBuffer {
  const copy = new Uint8Array(bytes.byteLength);
  copy.set(bytes);
  return copy.buffer;
}

export async function extractDocxText(bytes: Uint8Array): Promise<string> {
  await checkArchiveSize(bytes);
  const { default: mammoth } = await import("mammoth");
  const result = await mammoth.extractRawText({ arrayBuffer: arrayBufferOf(bytes) });
  return result.value;
}

export async function spreadsheetToText(bytes: Uint8Array, path: string): Promise<string> {
  if (path.toLowerCase().endsWith(".csv")) {
    // UTF-8 only; the decoder drops a byte-order mark and replaces what is not UTF-8.
    return new TextDecoder("utf-8").decode(bytes);
  }
  // An .xls may hold an .xlsx's zip as well: the reader goes by the bytes, not the name.
  await checkArchiveSize(bytes);
  const XLSX = await import("@e965/xlsx");
  const workbook = XLSX.read(bytes, { type: "array" });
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
  if (lower.endsWith(".docx")) return extractDocxText(await readBinaryFile(path));
  if (lower.endsWith(".csv") || lower.endsWith(".xlsx") || lower.endsWith(".xls")) {
    return spreadsheetToText(await readBinaryFile(path), path);
  }
  return readFile(path);
}

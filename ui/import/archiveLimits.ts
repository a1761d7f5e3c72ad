// Word and spreadsheet files are zip archives, and an archive of a few megabytes can expand to
// gigabytes: the readers would hold all of it and the page would stop answering. Before a
// reader sees the bytes, the archive's directory is read and each entry is inflated once
// with a running count, since the directory's sizes can lie: an entry or a whole that grows
// past the limits is refused. The reader is then given an archive written afresh of exactly
// the entries counted, each with exactly the bytes counted: whatever else the file holds (a
// directory that tells another count, bytes in front, entries outside the directory) never
// reaches it.

export const MAX_ENTRY_BYTES = 64 * 1024 * 1024;
export const MAX_TOTAL_BYTES = 256 * 1024 * 1024;
export const MAX_ENTRIES = 5000;

const MB = 1024 * 1024;
export const entryTooLargeMessage = (name: string, limit = MAX_ENTRY_BYTES) =>
  `文件过大：其中的「${name}」解压后超过 ${limit / MB} MB，无法整理。`;
export const totalTooLargeMessage = (limit = MAX_TOTAL_BYTES) =>
  `文件过大：解压后的内容超过 ${limit / MB} MB，无法整理。`;
export const tooManyEntriesMessage = (limit = MAX_ENTRIES) => `文件过大：其中的条目超过 ${limit} 个，无法整理。`;

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const END_OF_DIRECTORY = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const ZIP64_EXTRA = 0x0001;
const STORED = 0;
const DEFLATED = 8;
const INFLATE_SLICE_BYTES = 4096;

interface Entry {
  name: string;
  rawName: Uint8Array;
  flags: number;
  crc: number;
  method: number;
  compressedSize: number;
  size: number; // as the directory says
  localOffset: number;
}

export interface ArchiveLimits {
  entry: number;
  total: number;
  entries?: number;
}

// An old-style .xls is a compound file, read without inflating anything.
const isCompoundFile = (bytes: Uint8Array) =>
  bytes.length >= 8 && bytes[0] === 0xd0 && bytes[1] === 0xcf && bytes[2] === 0x11 && bytes[3] === 0xe0;

function findEndOfDirectory(view: DataView): number {
  // The record is 22 bytes and may be followed by a comment of up to 65,535 bytes; some
  // readers look further back than that, so the whole file is searched.
  const bytes = new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  for (let at = view.byteLength - 22; at >= 0; at--) {
    if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && view.getUint32(at, true) === END_OF_DIRECTORY) return at;
  }
  return -1;
}

function readU64(view: DataView, at: number): number {
  return view.getUint32(at, true) + view.getUint32(at + 4, true) * 2 ** 32;
}

function directoryEntries(bytes: Uint8Array, maxEntries: number): Entry[] | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndOfDirectory(view);
  if (end < 0) return null;
  let count = view.getUint16(end + 10, true);
  let offset = view.getUint32(end + 16, true);
  // Bytes in front of the archive move everything by as much; the directory ends where
  // the end record begins, which tells by how much.
  let shift = end - view.getUint32(end + 12, true) - offset;
  const locator = end - 20;
  if (locator >= 0 && view.getUint32(locator, true) === ZIP64_LOCATOR) {
    const zip64End = readU64(view, locator + 8);
    if (zip64End + 56 <= view.byteLength && view.getUint32(zip64End, true) === ZIP64_END) {
      count = readU64(view, zip64End + 32);
      offset = readU64(view, zip64End + 48);
      shift = 0;
    }
  }
  if (count > maxEntries) throw new Error(tooManyEntriesMessage(maxEntries));
  const headerAt = (at: number) => at + 46 <= view.byteLength && view.getUint32(at, true) === CENTRAL_HEADER;
  if (shift <= 0 || headerAt(offset) || !headerAt(offset + shift)) shift = 0;
  const decoder = new TextDecoder();
  const entries: Entry[] = [];
  let at = offset + shift;
  for (let i = 0; i < count; i++) {
    if (at + 46 > view.byteLength || view.getUint32(at, true) !== CENTRAL_HEADER) break;
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const rawName = bytes.subarray(at + 46, Math.min(at + 46 + nameLength, view.byteLength));
    const entry: Entry = {
      name: decoder.decode(rawName),
      rawName,
      flags: view.getUint16(at + 8, true),
      crc: view.getUint32(at + 16, true),
      method: view.getUint16(at + 10, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      localOffset: view.getUint32(at + 42, true),
    };
    // Sizes and offset that do not fit 32 bits stand in the zip64 extra field, in this order.
    let extra = at + 46 + nameLength;
    const extraEnd = Math.min(extra + extraLength, view.byteLength);
    while (extra + 4 <= extraEnd) {
      const id = view.getUint16(extra, true);
      const length = view.getUint16(extra + 2, true);
      if (id === ZIP64_EXTRA) {
        let field = extra + 4;
        const take = () => {
          const value = field + 8 <= extraEnd ? readU64(view, field) : 0;
          field += 8;
          return value;
        };
        if (entry.size === 0xffffffff) entry.size = take();
        if (entry.compressedSize === 0xffffffff) entry.compressedSize = take();
        if (entry.localOffset === 0xffffffff) entry.localOffset = take();
      }
      extra += 4 + length;
    }
    entry.localOffset += shift;
    entries.push(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

/**
 * The compressed bytes of an entry, as the readers may find them through its local header:
 * the larger of the two sizes the archive gives, and for a deflated entry of no stated size
 * everything up to the end of the file (a reader would inflate until the stream ends).
 */
function entryData(bytes: Uint8Array, entry: Entry): Uint8Array | null {
  const at = entry.localOffset;
  if (at + 30 > bytes.length) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(at, true) !== LOCAL_HEADER) return null;
  const start = Math.min(at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true), bytes.length);
  let length = Math.max(entry.compressedSize, view.getUint32(at + 18, true));
  if (length === 0 && entry.method === DEFLATED) length = bytes.length - start;
  return bytes.subarray(start, Math.min(start + length, bytes.length));
}

/** Inflates `data`, counting; stops as soon as the count passes `budget`. */
async function inflatedSize(data: Uint8Array, budget: number): Promise<number> {
  // Fed a slice at a time, on demand: given all at once, the decompressor would put out the
  // whole expansion before the count could stop it (deflate expands at most about 1,000-fold).
  let fed = 0;
  const input = new ReadableStream<BufferSource>({
    pull(controller) {
      if (fed >= data.byteLength) {
        controller.close();
        return;
      }
      controller.enqueue(data.slice(fed, fed + INFLATE_SLICE_BYTES));
      fed += INFLATE_SLICE_BYTES;
    },
  });
  const stream = input.pipeThrough(new DecompressionStream("deflate-raw"));
  const reader = stream.getReader();
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return size;
      size += value.byteLength;
      if (size > budget) {
        await reader.cancel().catch(() => undefined);
        return size;
      }
    }
  } catch {
    // A broken stream is the reader's to report: it stops there too, with what it had.
    return size;
  }
}

interface CountedEntry {
  entry: Entry;
  data: Uint8Array;
  size: number;
}

/** A zip archive of `entries` alone, their sizes as counted, without data descriptors. */
function archiveOf(entries: CountedEntry[]): Uint8Array {
  const UTF8_NAMES = 0x800;
  let length = 22;
  for (const { entry, data } of entries) length += 30 + 46 + 2 * entry.rawName.byteLength + data.byteLength;
  const out = new Uint8Array(length);
  const view = new DataView(out.buffer);
  let at = 0;
  const offsets: number[] = [];
  for (const { entry, data, size } of entries) {
    offsets.push(at);
    view.setUint32(at, LOCAL_HEADER, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, entry.flags & UTF8_NAMES, true);
    view.setUint16(at + 8, entry.method, true);
    view.setUint32(at + 14, entry.crc, true);
    view.setUint32(at + 18, data.byteLength, true);
    view.setUint32(at + 22, size, true);
    view.setUint16(at + 26, entry.rawName.byteLength, true);
    out.set(entry.rawName, at + 30);
    out.set(data, at + 30 + entry.rawName.byteLength);
    at += 30 + entry.rawName.byteLength + data.byteLength;
  }
  const directory = at;
  entries.forEach(({ entry, data, size }, i) => {
    view.setUint32(at, CENTRAL_HEADER, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 20, true);
    view.setUint16(at + 8, entry.flags & UTF8_NAMES, true);
    view.setUint16(at + 10, entry.method, true);
    view.setUint32(at + 16, entry.crc, true);
    view.setUint32(at + 20, data.byteLength, true);
    view.setUint32(at + 24, size, true);
    view.setUint16(at + 28, entry.rawName.byteLength, true);
    view.setUint32(at + 42, offsets[i] ?? 0, true);
    out.set(entry.rawName, at + 46);
    at += 46 + entry.rawName.byteLength;
  });
  view.setUint32(at, END_OF_DIRECTORY, true);
  view.setUint16(at + 8, entries.length, true);
  view.setUint16(at + 10, entries.length, true);
  view.setUint32(at + 12, at - directory, true);
  view.setUint32(at + 16, directory, true);
  return out;
}

/**
 * The bytes to give a reader: throws the flow's message when the archive in `bytes` expands
 * past the limits or holds too many entries; otherwise an archive of exactly the entries
 * and bytes counted. Bytes without a zip directory anywhere, and compound files, go to the
 * reader as they are: it inflates nothing of them.
 */
export async function archiveForReader(
  bytes: Uint8Array,
  limits: ArchiveLimits = { entry: MAX_ENTRY_BYTES, total: MAX_TOTAL_BYTES },
): Promise<Uint8Array> {
  if (isCompoundFile(bytes)) return bytes;
  const entries = directoryEntries(bytes, limits.entries ?? MAX_ENTRIES);
  if (!entries) return bytes;
  let declared = 0;
  for (const entry of entries) {
    if (entry.size > limits.entry) throw new Error(entryTooLargeMessage(entry.name, limits.entry));
    declared += entry.size;
    if (declared > limits.total) throw new Error(totalTooLargeMessage(limits.total));
  }
  const counted: CountedEntry[] = [];
  let total = 0;
  for (const entry of entries) {
    const data = entryData(bytes, entry);
    if (!data) continue;
    let size: number;
    if (entry.method === STORED) size = data.byteLength;
    else if (entry.method === DEFLATED) size = await inflatedSize(data, Math.min(limits.entry, limits.total - total));
    else continue; // no reader inflates other methods
    if (size > limits.entry) throw new Error(entryTooLargeMessage(entry.name, limits.entry));
    total += size;
    if (total > limits.total) throw new Error(totalTooLargeMessage(limits.total));
    counted.push({ entry, data, size });
  }
  return archiveOf(counted);
}

/** Throws the flow's message when the archive in `bytes` expands past the limits. */
export async function checkArchiveSize(
  bytes: Uint8Array,
  limits: ArchiveLimits = { entry: MAX_ENTRY_BYTES, total: MAX_TOTAL_BYTES },
): Promise<void> {
  await archiveForReader(bytes, limits);
}

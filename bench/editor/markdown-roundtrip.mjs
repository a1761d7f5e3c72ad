// Loads a generated 1 MiB note (about 20,000 lines of mixed constructs) into the note editor,
// writes it back as Markdown, and prints both times with their ratio to markdown-it
// rendering the same text in the same run; then a note of the same size that is all lists
// of bold-italic items (the shape a long changelog has), read and written, with the ratio of
// its write to its read.
//
//   node bench/editor/markdown-roundtrip.mjs
//
// The editor modules are bundled with vite into a temporary folder first, then run in Node
// under a jsdom document.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { JSDOM } from "jsdom";
import { build } from "vite";
import { generateNote } from "./benchNote.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");

async function bundle(outDir) {
  await build({
    configFile: false,
    root,
    logLevel: "silent",
    build: {
      ssr: join(here, "roundtripEntry.ts"),
      outDir,
      emptyOutDir: true,
      minify: false,
      rollupOptions: { output: { format: "es", entryFileNames: "roundtrip.mjs" } },
    },
    ssr: { noExternal: true },
  });
  return join(outDir, "roundtrip.mjs");
}

function installDom() {
  const { window } = new JSDOM("<!doctype html><html><body></body></html>", {
    pretendToBeVisual: true,
    url: "http://localhost/",
  });
  for (const name of Object.getOwnPropertyNames(window)) {
    if (name in globalThis) continue;
    try {
      globalThis[name] = window[name];
    } catch {
      // a few window getters refuse outside a page; the editor needs none of them
    }
  }
  for (const name of ["window", "document", "navigator"]) {
    Object.defineProperty(globalThis, name, { value: window[name], configurable: true, writable: true });
  }
}

function boldItalicLists(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const section = [
      `## ${i}.0.0`,
      "",
      `- ***Revert*** the change ${i} to the reader, which broke long notes`,
      `- ***Fix*** item ${i}: [***the link***](https://example.com/${i}) and **bold** words`,
      `  - ***nested*** item of ${i}`,
      `1. ***first*** ordered step ${i}`,
      "",
      `> ***quoted*** remark ${i} about the release`,
      "",
    ];
    for (const line of section) size += Buffer.byteLength(line) + 1;
    lines.push(...section);
  }
  return lines.join("\n");
}

function time(fn) {
  const start = performance.now();
  const value = fn();
  return { ms: performance.now() - start, value };
}

const outDir = mkdtempSync(join(tmpdir(), "editor-bench-"));
try {
  const entry = await bundle(outDir);
  installDom();
  const { Editor, MarkdownIt, createDocument, createEditorExtensions, getMarkdown, markdownStorage } = await import(
    pathToFileURL(entry).href
  );

  const note = generateNote(Number(process.env.BENCH_BYTES ?? 1024 * 1024));
  const lineCount = note.split("\n").length;

  // Warm up the code paths once on a small note, then measure.
  const warm = new Editor({ extensions: createEditorExtensions(), content: generateNote(20000) });
  getMarkdown(warm);
  warm.destroy();
  new MarkdownIt().render(generateNote(20000));

  const render = time(() => new MarkdownIt().render(note));
  // Loading = reading the note into the document and building the editor's view of it;
  // the read alone (Markdown to document, no view) is shown as well.
  const load = time(() => new Editor({ extensions: createEditorExtensions(), content: note }));
  const read = time(() => createDocument(markdownStorage(load.value).parser.parse(note), load.value.schema));
  const write = time(() => getMarkdown(load.value));
  load.value.destroy();

  const f = (ms) => ms.toFixed(1);
  console.log(
    `markdown round trip, ${(Buffer.byteLength(note) / 1048576).toFixed(2)} MiB / ${lineCount} lines: ` +
      `load ${f(load.ms)} ms (${(load.ms / render.ms).toFixed(1)}x; read alone ${f(read.ms)} ms, ${(read.ms / render.ms).toFixed(1)}x), ` +
      `write ${f(write.ms)} ms (${(write.ms / render.ms).toFixed(1)}x), ` +
      `markdown-it render ${f(render.ms)} ms; output ${Buffer.byteLength(write.value)} bytes`,
  );

  // Lists and quotes whose items open with text bold and italic at once.
  const listNote = boldItalicLists(Number(process.env.BENCH_BYTES ?? 1024 * 1024));
  const listEditor = new Editor({ extensions: createEditorExtensions(), content: "" });
  const listStorage = markdownStorage(listEditor);
  // Read as a note is opened, written as it is saved.
  const listRead = time(() => listStorage.readNote(listNote));
  const listWrite = time(() => listStorage.serializer.serialize(listRead.value));
  listEditor.destroy();
  console.log(
    `bold-italic lists, ${(Buffer.byteLength(listNote) / 1048576).toFixed(2)} MiB / ${listNote.split("\n").length} lines: ` +
      `read ${f(listRead.ms)} ms, write ${f(listWrite.ms)} ms (write/read ${(listWrite.ms / listRead.ms).toFixed(2)}); ` +
      `output ${Buffer.byteLength(listWrite.value)} bytes`,
  );
} finally {
  rmSync(outDir, { recursive: true, force: true });
}

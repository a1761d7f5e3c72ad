// Runs the 652 CommonMark 0.31.2 examples (npm commonmark-spec) through the note format and
// through prosemirror-markdown's default reader and writer, in one run. Each example is read
// into a document and written back; both texts are rendered by the reference renderer, and
// the example is kept when the two renderings are the same HTML. The line also counts the
// examples whose renderings differ only by the note format's canonical form (a fence without
// language gains "plaintext", images are blocks, nested emphasis of one kind merges, white
// space), and lists every example where a link, an address, an image or code text is lost.
//
//   node bench/markdown/commonmark-roundtrip.mjs        (BENCH_VERBOSE=1 shows each loss)
//
// The editor modules are bundled with vite into a temporary folder first, then run in Node
// under a jsdom document.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { HtmlRenderer, Parser } from "commonmark";
import spec from "commonmark-spec";
import { JSDOM } from "jsdom";
import { build } from "vite";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const verbose = process.env.BENCH_VERBOSE === "1";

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
      rollupOptions: { output: { format: "es", entryFileNames: "roundtrip.mjs", codeSplitting: false } },
    },
    ssr: { noExternal: true },
  });
  return join(outDir, "roundtrip.mjs");
}

function installDom() {
  const { window } = new JSDOM("<!doctype html><html><body></body></html>", { pretendToBeVisual: true, url: "http://localhost/" });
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

const reader = new Parser();
const renderer = new HtmlRenderer();
const render = (markdown) => renderer.render(reader.parse(markdown));

const BLOCKS = new Set(["P", "H1", "H2", "H3", "H4", "H5", "H6", "LI", "BLOCKQUOTE", "UL", "OL", "PRE", "TABLE", "TR", "TD", "TH", "HR", "BODY"]);

/** The rendering's body element. */
function body(html) {
  const template = document.createElement("template");
  template.innerHTML = html;
  const div = document.createElement("div");
  div.appendChild(template.content);
  return div;
}

/** Moves an image (with a link around only it) out of its paragraph, splitting the paragraph. */
function imagesAsBlocks(root) {
  for (const image of [...root.querySelectorAll("img")]) {
    let moved = image;
    if (moved.parentElement?.tagName === "A" && moved.parentElement.childNodes.length === 1) moved = moved.parentElement;
    const paragraph = moved.closest("p");
    if (!paragraph) continue;
    const after = paragraph.cloneNode(false);
    const range = document.createRange();
    range.setStartAfter(moved);
    range.setEnd(paragraph, paragraph.childNodes.length);
    after.appendChild(range.extractContents());
    paragraph.after(moved, after);
    for (const part of [paragraph, after]) if (!part.textContent.trim() && !part.querySelector("img,code,br")) part.remove();
  }
}

/** The rendering in the note format's canonical form, so that only real differences remain. */
function canonical(html) {
  const root = body(html);
  root.querySelectorAll('code[class="language-plaintext"]').forEach((code) => code.removeAttribute("class"));
  root.querySelectorAll("pre > code").forEach((code) => (code.textContent = blockCode(code.textContent)));
  for (const tag of ["em", "strong", "del"]) {
    for (const inner of [...root.querySelectorAll(`${tag} ${tag}`)]) inner.replaceWith(...inner.childNodes);
  }
  imagesAsBlocks(root);
  root.normalize();
  const walker = document.createTreeWalker(root, 4 /* text */);
  const texts = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n);
  for (const text of texts) {
    if (text.parentElement.closest("pre, code")) continue;
    let value = text.data.replace(/[ \t\n]+/g, " ");
    const parent = text.parentElement;
    if (BLOCKS.has(parent.tagName) && !text.previousSibling) value = value.replace(/^ /, "");
    if (BLOCKS.has(parent.tagName) && !text.nextSibling) value = value.replace(/ $/, "");
    if (text.previousSibling?.tagName === "BR") value = value.replace(/^ /, "");
    if (text.nextSibling?.tagName === "BR") value = value.replace(/ $/, "");
    if (!value.trim() && (BLOCKS.has(text.previousSibling?.tagName) || BLOCKS.has(text.nextSibling?.tagName))) value = "";
    text.data = value;
  }
  return root.innerHTML;
}

// An empty code block is written with one empty line (its fence needs a line of text).
const blockCode = (text) => (text === "\n" ? "" : text);

/** What a reader of the file must find again: link addresses, images and code text. */
function substance(html) {
  const root = body(html);
  const items = [];
  root.querySelectorAll("a").forEach((a) => items.push(`link ${a.getAttribute("href") ?? ""}`));
  root.querySelectorAll("img").forEach((img) => items.push(`image ${img.getAttribute("src") ?? ""}`));
  root.querySelectorAll("code").forEach((code) =>
    items.push(`code ${code.parentElement?.tagName === "PRE" ? blockCode(code.textContent) : code.textContent}`),
  );
  return items;
}

/** The items of the original rendering missing from the round trip's. */
function lost(original, written) {
  const left = substance(written);
  const missing = [];
  for (const item of substance(original)) {
    const at = left.indexOf(item);
    if (at < 0) missing.push(item);
    else left.splice(at, 1);
  }
  return missing;
}

function run(name, roundTrip) {
  const result = { name, kept: 0, canonicalOnly: 0, differing: [], losses: [], failures: 0 };
  for (const example of spec.tests) {
    let written;
    try {
      written = roundTrip(example.markdown);
    } catch {
      result.failures += 1;
      written = "";
    }
    const original = render(example.markdown);
    const again = render(written);
    if (again === original) result.kept += 1;
    else if (canonical(again) === canonical(original)) result.canonicalOnly += 1;
    else result.differing.push(example.number);
    const missing = lost(original, again);
    if (missing.length) result.losses.push({ number: example.number, section: example.section, missing, markdown: example.markdown, written });
  }
  return result;
}

const outDir = mkdtempSync(join(tmpdir(), "commonmark-bench-"));
try {
  const entry = await bundle(outDir);
  installDom();
  const { Editor, createEditorExtensions, markdownStorage, defaultMarkdownParser, defaultMarkdownSerializer } = await import(pathToFileURL(entry).href);

  const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
  const storage = markdownStorage(editor);
  // As a note is opened (its text read into the document) and saved.
  const note = run("note format", (markdown) => storage.serializer.serialize(storage.readNote(markdown)));
  // As text is set or pasted into the editor.
  const set = run("note format, set as content", (markdown) => {
    editor.commands.setContent(markdown);
    return storage.serializer.serialize(editor.state.doc);
  });
  editor.destroy();
  const base = run("prosemirror-markdown defaults", (markdown) => defaultMarkdownSerializer.serialize(defaultMarkdownParser.parse(markdown)));

  const total = spec.tests.length;
  for (const r of [note, set, base]) {
    const numbers = r.losses.map((loss) => loss.number).join(", ") || "none";
    console.log(
      `${r.name}: ${r.kept} of ${total} examples kept, ${r.canonicalOnly} more differ only by the canonical form; ` +
        `link, address, image or code text lost in ${r.losses.length}: ${numbers}` +
        (r.failures ? `; ${r.failures} failed to read or write` : ""),
    );
    if (verbose && r !== base) {
      console.log(`  differing beyond the canonical form: ${r.differing.join(", ")}`);
      for (const loss of r.losses) {
        console.log(`  #${loss.number} (${loss.section}) lost ${JSON.stringify(loss.missing)}`);
        console.log(`    in:  ${JSON.stringify(loss.markdown)}\n    out: ${JSON.stringify(loss.written)}`);
      }
    }
  }
} finally {
  rmSync(outDir, { recursive: true, force: true });
}

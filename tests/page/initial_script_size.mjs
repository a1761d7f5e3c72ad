// The packed page's first download: the entry script and the chunks it imports statically,
// each compressed with Brotli, must stay under the budget; the diagram renderer, the Word reader,
// the spreadsheet reader, the formula typesetter and the code grammars must only come in their
// own chunks, loaded on first use. Each of those scripts holds no character beyond Latin-1:
// the engine keeps a script's source while the page lives, at two bytes a character when
// a single one does not fit in one. The faces the first screen is drawn in are fetched with the
// page (a preload each, of a file that is there): fetched later, they replace the stand-in
// faces after the first frame, and the window's text moves.
//
//   node tests/page/initial_script_size.mjs build/page
import { readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const BUDGET = 450 * 1024;
// A text that only the named library's code holds.
const lazyLibraries = [
  ["the diagram renderer", "flowchart-v2"],
  ["the Word reader", "mammoth.styleMapping"],
  ["the spreadsheet reader", "SheetJS"],
  ["the formula typesetter", "KaTeX parse error"],
  ["the code grammars", "Objective-C"],
];

const firstScreenFaces = [
  "inter-latin-400-normal",
  "inter-latin-500-normal",
  "inter-latin-600-normal",
  "inter-latin-700-normal",
  "inter-latin-400-italic",
  "jetbrains-mono-latin-400-normal",
];

const pageDir = process.argv[2];
if (!pageDir) {
  console.error("usage: initial_script_size.mjs PAGE_DIR");
  process.exit(2);
}
const html = readFileSync(join(pageDir, "index.html"), "utf8");
const entries = [
  ...html.matchAll(/<script\b[^>]*\bsrc="\/([^"]+\.js)"/g),
  ...html.matchAll(/<link\b[^>]*\brel="modulepreload"[^>]*\bhref="\/([^"]+\.js)"/g),
].map((match) => join(pageDir, match[1]));
if (entries.length === 0) {
  console.error(`no entry script in ${join(pageDir, "index.html")}`);
  process.exit(1);
}

const preloadedFaces = [...html.matchAll(/<link\b[^>]*\brel="preload"[^>]*\bas="font"[^>]*\bhref="\/([^"]+)"/g)].map(
  (match) => match[1],
);
const faceFaults = firstScreenFaces
  .filter((face) => !preloadedFaces.some((file) => file.startsWith(`assets/${face}-`)))
  .map((face) => `the first screen's face ${face} is not preloaded`);
for (const file of preloadedFaces) {
  try {
    readFileSync(join(pageDir, file));
  } catch {
    faceFaults.push(`the preloaded face ${file} is not in the page`);
  }
}

// What loads before the page runs: the entries and every chunk they import statically
// (`import{a}from"./x.js"`, `import"./x.js"`, `export*from"./x.js"`); import() is left out.
const staticImport = /(?:^|[;\s}])(?:import|export)\s*(?:[\w$*{},\s]*?from\s*)?["']([^"']+\.js)["']/g;
const seen = new Set();
const pending = [...entries];
let total = 0;
const faults = [...faceFaults];
while (pending.length > 0) {
  const file = pending.pop();
  if (seen.has(file)) continue;
  seen.add(file);
  const bytes = readFileSync(file);
  const size = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += size;
  console.log(`${relative(pageDir, file)}: ${bytes.length} bytes, ${size} with Brotli`);
  const text = bytes.toString("utf8");
  for (const [name, marker] of lazyLibraries) {
    if (text.includes(marker)) faults.push(`${relative(pageDir, file)} holds ${name}`);
  }
  const wide = [...text].filter((character) => character.codePointAt(0) > 0xff);
  if (wide.length > 0) {
    const at = text.search(/[^\u0000-\u00ff]/);
    faults.push(
      `${relative(pageDir, file)} holds ${wide.length} characters beyond Latin-1: ` +
        JSON.stringify(text.slice(Math.max(0, at - 40), at + 20)),
    );
  }
  for (const match of text.matchAll(staticImport)) {
    pending.push(match[1].startsWith("/") ? join(pageDir, match[1]) : resolve(dirname(file), match[1]));
  }
}
console.log(`initial script ${(total / 1024).toFixed(1)} KB with Brotli (budget ${BUDGET / 1024} KB)`);
if (total >= BUDGET) faults.push(`the initial script is ${total} bytes with Brotli, over ${BUDGET}`);
for (const fault of faults) console.error(fault);
process.exit(faults.length === 0 ? 0 : 1);

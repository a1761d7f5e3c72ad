// The size of the page's initial script, Brotli-compressed (quality 11): the module scripts
// (and module preloads) of the built page's index.html and every module they import
// statically, followed through the chunks; modules only imported on first use (import()) are
// not counted. Prints one line with
// the size and its ratio to the 450 KB goal.
//
//   node bench/program/page-size.mjs [build/page]
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const pageDir = resolve(process.argv[2] ?? join(here, "..", "..", "build", "page"));
const GOAL_KB = 450;

const html = readFileSync(join(pageDir, "index.html"), "utf8");
const entries = [
  ...html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g),
  ...html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g),
].map((match) => join(pageDir, match[1]));
if (entries.length === 0) throw new Error(`no module script in ${pageDir}/index.html`);

// Static imports only: `import{a}from"./x.js"`, `import"./x.js"`, `export*from"./x.js"`.
const staticImport = /(?:^|[;\s}])(?:import|export)\s*(?:[\w$*{},\s]*?from\s*)?["']([^"']+\.js)["']/g;
const seen = new Set();
const pending = [...entries];
let raw = 0;
let compressed = 0;
while (pending.length > 0) {
  const file = pending.pop();
  if (seen.has(file)) continue;
  seen.add(file);
  const code = readFileSync(file);
  raw += code.length;
  compressed += brotliCompressSync(code, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: code.length },
  }).length;
  for (const match of code.toString("utf8").matchAll(staticImport)) {
    const target = match[1].startsWith("/") ? join(pageDir, match[1]) : resolve(dirname(file), match[1]);
    pending.push(target);
  }
}
const kb = compressed / 1024;
console.log(
  `initial script: ${kb.toFixed(0)} KB Brotli (${(raw / 1024).toFixed(0)} KB raw, ${seen.size} modules), ` +
    `ratio to the ${GOAL_KB} KB goal ${(kb / GOAL_KB).toFixed(2)}`,
);

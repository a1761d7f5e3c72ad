// The note editor in Chromium with a generated 1 MiB note: the time from a new document key
// to the first painted frame, its ratio to markdown-it rendering the same text in the same
// page, the time until all of the note's blocks are in place (a long note shows its first
// screen first), and the 95th-percentile latency from a key press in the middle of the whole
// note to the next painted frame, beside the same for a 5 KB note (what any note costs in
// this browser on this machine). Goals: open under 1500 ms, p95 keystroke under 16 ms. Also
// prints the real page's initial script size with Brotli (goal under 450 KB; the diagram
// renderer must not be in it).
//
//   node bench/editor/editor-open.mjs
//
// The bench page is bundled with vite into a temporary folder and served on 127.0.0.1; the
// program's page is built with its own configuration beside it for the size.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync } from "node:zlib";
import { chromium } from "@playwright/test";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { serveDir } from "../serveDir.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = join(here, "../..");
const BYTES = Number(process.env.BENCH_BYTES ?? 1024 * 1024);
const OPENS = Number(process.env.BENCH_OPENS ?? 3);
const KEYS = 120;
const SHORT_BYTES = 5000;

async function bundle(outDir) {
  await build({
    configFile: false,
    root: here,
    base: "/",
    logLevel: "silent",
    plugins: [react()],
    publicDir: false,
    build: { outDir, emptyOutDir: true, sourcemap: false, assetsInlineLimit: 0, chunkSizeWarningLimit: 8192 },
  });
}

async function bundlePage(outDir) {
  await build({
    configFile: join(repoRoot, "vite.config.ts"),
    root: join(repoRoot, "ui"),
    logLevel: "silent",
    build: { outDir, emptyOutDir: true },
  });
}

/** Brotli size of the scripts a page loads before it runs (entry and its preloads). */
function initialScriptBytes(dir) {
  const html = readFileSync(join(dir, "index.html"), "utf8");
  const scripts = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  const total = scripts.reduce((sum, file) => sum + brotliCompressSync(readFileSync(join(dir, file))).length, 0);
  const hasDiagrams = scripts.some((file) => readFileSync(join(dir, file), "utf8").includes("flowchart-v2"));
  const lazy = readdirSync(join(dir, "assets")).filter((f) => f.endsWith(".js")).length - scripts.length;
  return { total, hasDiagrams, lazy };
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

const out = mkdtempSync(join(tmpdir(), "editor-bench-"));
let browser;
let server;
try {
  await bundlePage(join(out, "page"));
  const script = initialScriptBytes(join(out, "page"));
  await bundle(join(out, "bench"));
  server = await serveDir(join(out, "bench"));
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.editorBench !== undefined);

  // Warm the code paths on a small note first.
  await page.evaluate(() => window.editorBench.open(20000));
  await page.evaluate(() => window.editorBench.markdownItRender(20000));

  const opens = [];
  for (let i = 0; i < OPENS; i++) opens.push(await page.evaluate((bytes) => window.editorBench.open(bytes), BYTES));
  const render = Math.min(...(await Promise.all([0, 1, 2].map(() => page.evaluate((b) => window.editorBench.markdownItRender(b), BYTES)))));
  const open = percentile(opens.map((o) => o.frame), 50);
  const complete = percentile(opens.map((o) => o.complete), 50);
  if (process.env.BENCH_VERBOSE) console.log("opens", opens.map((o) => `${o.frame.toFixed(0)}/${o.complete.toFixed(0)}`).join(" "));

  // Keys typed one at a time in the middle of the open note, each waited for.
  const typeKeys = async () => {
    await page.evaluate(() => window.editorBench.placeCursorInMiddle());
    await page.waitForTimeout(300);
    await page.evaluate(() => window.editorBench.resetLatencies());
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.press(i % 10 === 9 ? "Space" : "KeyA");
      await page.waitForFunction((n) => window.editorBench.latencies().length >= n, i + 1, { polling: "raf" });
    }
    return page.evaluate(() => window.editorBench.latencies());
  };
  const latencies = await typeKeys();
  // The same keys in a short note: what any note costs in this browser on this machine.
  await page.evaluate((bytes) => window.editorBench.open(bytes), SHORT_BYTES);
  const shortLatencies = await typeKeys();

  const ms = (value) => value.toFixed(1);
  console.log(
    `note editor, ${(BYTES / 1048576).toFixed(2)} MiB note in Chromium: open to first frame ${ms(open)} ms ` +
      `(median of ${OPENS}; ${(open / render).toFixed(1)}x markdown-it's ${ms(render)} ms), all blocks in place ${ms(complete)} ms, ` +
      `keystroke to frame p95 ${ms(percentile(latencies, 95))} ms (median ${ms(percentile(latencies, 50))} ms, ${KEYS} keys; ` +
      `in a ${SHORT_BYTES / 1000} KB note p95 ${ms(percentile(shortLatencies, 95))} ms, median ${ms(percentile(shortLatencies, 50))} ms); ` +
      `page's initial script ${(script.total / 1024).toFixed(0)} KB brotli${script.hasDiagrams ? " WITH the diagram renderer" : ""}, ${script.lazy} chunks on demand`,
  );
} finally {
  await browser?.close();
  server?.close();
  rmSync(out, { recursive: true, force: true });
}

// The sidebar with a vault of 20,000 notes in 1,000 folders in Chromium: the time until the
// next painted frame for showing the tree, scrolling it and collapsing and expanding a folder
// of 1,000 notes. Prints one line with the worst time and its ratio to the 100 ms goal.
// "show" runs from the listing (building the tree model included) to the painted frame.
//
//   node bench/sidebar/sidebar-bench.mjs
//
// The page is bundled with vite into a temporary folder and served on 127.0.0.1.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "@playwright/test";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { serveDir } from "../serveDir.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const GOAL_MS = 100;
const ROUNDS = 3;

async function bundle(outDir) {
  await build({
    configFile: false,
    root: here,
    base: "/",
    logLevel: "silent",
    plugins: [react()],
    publicDir: join(here, "..", "..", "ui", "public"),
    build: { outDir, emptyOutDir: true, sourcemap: false },
  });
}

const out = mkdtempSync(join(tmpdir(), "sidebar-bench-"));
let browser;
let server;
try {
  await bundle(out);
  server = await serveDir(out);
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu", "--js-flags=--expose-gc"] });
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.sidebarBench !== undefined);

  // The first show builds without an order file; it is reported apart and not counted.
  const first = await page.evaluate(() => window.sidebarBench.show());
  const worst = { show: 0, scroll: 0, collapse: 0, expand: 0 };
  let build = 0;
  let rows = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const shown = await page.evaluate(() => window.sidebarBench.show());
    if (shown > worst.show) {
      worst.show = shown;
      build = await page.evaluate(() => window.sidebarBench.lastBuild());
    }
    rows = await page.evaluate(() => window.sidebarBench.rows());
    for (const fraction of [0.25, 0.5, 0.75, 1, 0.1]) {
      worst.scroll = Math.max(worst.scroll, await page.evaluate((f) => window.sidebarBench.scrollTo(f), fraction));
    }
    worst.collapse = Math.max(worst.collapse, await page.evaluate(() => window.sidebarBench.toggleBig()));
    worst.expand = Math.max(worst.expand, await page.evaluate(() => window.sidebarBench.toggleBig()));
  }
  const max = Math.max(...Object.values(worst));
  const ms = (value) => value.toFixed(1);
  console.log(
    `sidebar tree, ${rows} rows (20000 notes, 1000 folders), worst of ${ROUNDS}: ` +
      `show ${ms(worst.show)} ms (tree model ${ms(build)} ms; first open without order file ${ms(first)} ms), ` +
      `scroll ${ms(worst.scroll)} ms, collapse 1000 ${ms(worst.collapse)} ms, expand 1000 ${ms(worst.expand)} ms; ` +
      `ratio to the ${GOAL_MS} ms goal ${(max / GOAL_MS).toFixed(2)}`,
  );
} finally {
  await browser?.close();
  server?.close();
  rmSync(out, { recursive: true, force: true });
}

// The tree against the test host with real files: after every drag, move and delete, the
// vault on disk, its order file and the tree on screen agree.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "./helpers";

const VAULT = "Documents/Scrivlet";
test.use({
  homeFiles: {
    [`${VAULT}/a.md`]: "# a\n",
    [`${VAULT}/b.md`]: "# b\n",
    [`${VAULT}/c.md`]: "# c\n",
    [`${VAULT}/f/x.md`]: "# x\n",
    [`${VAULT}/g/y.md`]: "# y\n",
  },
});

const rowSel = (relative: string) => `[data-tree-row][data-tree-relative="${relative}"]`;
const vaultDir = (home: string) => path.join(home, VAULT);
const onDisk = (home: string, relative: string) => existsSync(path.join(vaultDir(home), relative));
const orderFile = (home: string) =>
  JSON.parse(readFileSync(path.join(vaultDir(home), ".inkforge-order.json"), "utf8")).order as Record<string, string[]>;

interface ShownRow {
  relative: string;
  parent: string;
  index: number;
  name: string;
}
const shownRows = (page: Page) =>
  page.$$eval("[data-tree-row]", (rows) =>
    rows.map((row) => {
      const data = (row as HTMLElement).dataset;
      return {
        relative: data.treeRelative!,
        parent: data.treeParent!,
        index: Number(data.treeIndex),
        name: data.treeName!,
      };
    }),
  ) as Promise<ShownRow[]>;
const shownTree = async (page: Page) => (await shownRows(page)).map((row) => row.relative);

// Folders and notes under the vault, vault-relative, the order file and other dot files left out.
function diskEntries(home: string): string[] {
  const found: string[] = [];
  const pending = [""];
  while (pending.length > 0) {
    const folder = pending.pop()!;
    for (const entry of readdirSync(path.join(vaultDir(home), folder), { withFileTypes: true })) {
      if (entry.name.startsWith(".")) continue;
      const relative = folder ? `${folder}/${entry.name}` : entry.name;
      if (entry.isDirectory()) {
        found.push(relative);
        pending.push(relative);
      } else if (entry.name.endsWith(".md")) {
        found.push(relative);
      }
    }
  }
  return found.sort();
}

// Every folder is expanded, so the screen lists the whole vault: the same entries as the disk,
// and each folder's rows in the order its list in the order file gives.
async function expectAgreement(page: Page, home: string) {
  await expect.poll(async () => (await shownTree(page)).sort()).toEqual(diskEntries(home));
  const rows = await shownRows(page);
  const order = orderFile(home);
  const parents = new Set(rows.map((row) => row.parent));
  for (const parent of parents) {
    const shown = rows.filter((row) => row.parent === parent).sort((p, q) => p.index - q.index);
    const names = shown.map((row) => row.name);
    const listed = (order[parent] ?? []).filter((name) => names.includes(name));
    expect(listed, `order of "${parent}"`).toEqual(names);
  }
}

// Drags a row by its handle to a fraction of another row's height.
async function drag(page: Page, from: string, to: string, fraction: number) {
  const source = page.locator(rowSel(from));
  await source.hover();
  const handle = source.locator(".file-tree-drag-handle");
  const start = (await handle.boundingBox())!;
  const target = (await page.locator(rowSel(to)).boundingBox())!;
  await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
  await page.mouse.down();
  const x = target.x + target.width / 2;
  const y = target.y + target.height * fraction;
  await page.mouse.move(x, y - 10, { steps: 4 });
  await page.mouse.move(x, y, { steps: 2 });
  await page.mouse.up();
}

async function openVault(page: Page) {
  await page.goto("/");
  await expect(page.locator(rowSel("a.md"))).toBeVisible();
  await expect(page.locator(".toolbar-status")).toHaveText(/已全部保存$/);
}

test("a start shows the tree without the empty vault's text before it", async ({ page }) => {
  // Everything the sidebar's tree section showed, from the page's first moment.
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { treeShown: string[] }).treeShown = seen;
    new MutationObserver(() => {
      if (document.querySelector(".sidebar-empty") && !seen.includes("empty")) seen.push("empty");
      if (document.querySelector("[data-tree-row]") && !seen.includes("tree")) seen.push("tree");
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto("/");
  await expect(page.locator(rowSel("a.md"))).toBeVisible();
  expect(await page.evaluate(() => (window as unknown as { treeShown: string[] }).treeShown)).toEqual(["tree"]);
});

test("reorder within the root list", async ({ page, host }) => {
  await openVault(page);
  expect(await shownTree(page)).toEqual(["f", "f/x.md", "g", "g/y.md", "a.md", "b.md", "c.md"]);
  await drag(page, "a.md", "c.md", 0.85);
  await expect.poll(() => shownTree(page)).toEqual(["f", "f/x.md", "g", "g/y.md", "b.md", "c.md", "a.md"]);
  await expect.poll(() => orderFile(host.home)[""]).toEqual(["f", "g", "b.md", "c.md", "a.md"]);
  await expectAgreement(page, host.home);

  // The order holds across a reload.
  await page.reload();
  await expect(page.locator(rowSel("a.md"))).toBeVisible();
  expect(await shownTree(page)).toEqual(["f", "f/x.md", "g", "g/y.md", "b.md", "c.md", "a.md"]);
});

test("move a note into a folder, then the folder into another; the open note keeps saving", async ({ page, host }) => {
  await openVault(page);
  await page.locator(rowSel("a.md")).click();
  await expect(page.locator(".toolbar-status")).toHaveText("a.md · 已全部保存");
  await drag(page, "a.md", "f", 0.5);
  await expect(page.locator(rowSel("f/a.md"))).toBeVisible();
  expect(onDisk(host.home, "f/a.md")).toBe(true);
  expect(onDisk(host.home, "a.md")).toBe(false);
  await expect.poll(() => orderFile(host.home).f).toEqual(["x.md", "a.md"]);
  await expectAgreement(page, host.home);
  await expect(page.locator(".toolbar-status")).toHaveText("f/a.md · 已全部保存");
  await expect(page.locator(rowSel("f/a.md"))).toHaveClass(/\bactive\b/);

  await drag(page, "f", "g", 0.5);
  await expect(page.locator(rowSel("g/f/a.md"))).toBeVisible();
  expect(onDisk(host.home, "g/f/a.md")).toBe(true);
  expect(onDisk(host.home, "f")).toBe(false);
  await expect.poll(() => orderFile(host.home)["g/f"]).toEqual(["x.md", "a.md"]);
  expect(await shownTree(page)).toEqual(["g", "g/y.md", "g/f", "g/f/x.md", "g/f/a.md", "b.md", "c.md"]);
  await expectAgreement(page, host.home);
  await expect(page.locator(".toolbar-status")).toHaveText("g/f/a.md · 已全部保存");

  await page.locator(".ProseMirror").click();
  await page.keyboard.press("End");
  await page.keyboard.type(" moved");
  await page.keyboard.press("Control+s");
  await expect.poll(() => readFileSync(path.join(vaultDir(host.home), "g/f/a.md"), "utf8")).toContain("moved");
  await expect(page.locator(".toolbar-status")).toHaveText("g/f/a.md · 已全部保存");
  expect(onDisk(host.home, "a.md")).toBe(false);
  expect(onDisk(host.home, "f")).toBe(false);
  await expectAgreement(page, host.home);
  const config = JSON.parse(
    readFileSync(path.join(host.home, ".config", "com.velmora.inkforge", "config.json"), "utf8"),
  );
  expect(config.last_opened_file).toBe(path.join(vaultDir(host.home), "g/f/a.md"));
  expect(config.recent_files[0]).toBe(path.join(vaultDir(host.home), "g/f/a.md"));
});

test("Shift-select three notes and move them together", async ({ page, host }) => {
  await openVault(page);
  await page.locator(rowSel("a.md")).click();
  await page.locator(rowSel("c.md")).click({ modifiers: ["Shift"] });
  await expect(page.locator(".file-tree-bulk-count")).toHaveText("已选 3 篇");
  await page.locator(".file-tree-bulk-btn", { hasText: "移动" }).click();
  await page.locator(".bulk-move-item", { hasText: "g" }).click();
  await expect.poll(() => shownTree(page)).toEqual(["f", "f/x.md", "g", "g/y.md", "g/a.md", "g/b.md", "g/c.md"]);
  for (const name of ["a.md", "b.md", "c.md"]) {
    expect(onDisk(host.home, `g/${name}`)).toBe(true);
    expect(onDisk(host.home, name)).toBe(false);
  }
  await expect.poll(() => orderFile(host.home).g).toEqual(["y.md", "a.md", "b.md", "c.md"]);
  await expectAgreement(page, host.home);
  // The open note went along.
  await expect(page.locator(".toolbar-status")).toHaveText("g/a.md · 已全部保存");
});

test("delete two notes", async ({ page, host }) => {
  await openVault(page);
  await page.locator(rowSel("b.md")).click();
  await page.locator(rowSel("c.md")).click({ modifiers: ["Control"] });
  await page.locator(".file-tree-bulk-btn", { hasText: "删除" }).click();
  await expect(page.locator(".confirm-delete-text")).toContainText("b.md、c.md");
  await page.locator(".btn-danger", { hasText: "删除 (2)" }).click();
  await expect.poll(() => shownTree(page)).toEqual(["f", "f/x.md", "g", "g/y.md", "a.md"]);
  expect(onDisk(host.home, "b.md")).toBe(false);
  expect(onDisk(host.home, "c.md")).toBe(false);
  await expect.poll(() => orderFile(host.home)[""]).toEqual(["f", "g", "a.md"]);
  await expectAgreement(page, host.home);
});

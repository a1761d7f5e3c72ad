import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { docxOf, workbookOf } from "../../ui/testing/importFixtures";
import { expect, test, type TestHost } from "./helpers";

// Outside files brought in by a drop on the window (as the shell reports it) or through the
// import dialog, by the rules (the assistant's mode is in assistant.spec.ts, which owns the
// session's keyring).

const GUIDE = "No 1.【甲】\n特点：快  准\n武器：长剑";
const vaultDir = (host: TestHost) => path.join(host.home, "Documents", "Scrivlet");

test.use({ homeFiles: { "Documents/Scrivlet/inbox.md": "# inbox\n" } });

function outside(host: TestHost, name: string, data: string | Uint8Array): string {
  const dir = path.join(host.home, "outside");
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, name);
  writeFileSync(file, data);
  return file;
}

async function openApp(page: Page, host: TestHost) {
  await page.goto("/");
  await expect(page.locator(".ProseMirror")).toContainText("inbox");
  await host.waitForListener("window://drag-drop");
}

const note = (host: TestHost, name: string) => readFileSync(path.join(vaultDir(host), name), "utf8");
const treeItem = (page: Page, name: string) => page.locator(".file-tree-file-base").getByText(name, { exact: true });

test("a dropped Markdown file is imported, linked and opened", async ({ page, host }) => {
  await openApp(page, host);
  const source = outside(host, "旅行.md", "# 旅行\n\n出发。\n");
  await host.drop([source]);
  await expect(page.locator(".ProseMirror")).toContainText("出发。");
  await expect(treeItem(page, "旅行")).toBeVisible();
  // Saving writes back to the outside file.
  await page.locator(".ProseMirror p").click();
  await page.keyboard.press("End");
  await page.keyboard.type("到达。");
  await page.keyboard.press("Control+s");
  await expect.poll(() => readFileSync(source, "utf8")).toContain("出发。到达。");
});

test("a dropped .docx and .xlsx are organised by the rules into new root notes", async ({ page, host }) => {
  await openApp(page, host);
  const cases: [string, Uint8Array][] = [
    ["报告.DOCX", await docxOf(GUIDE.split("\n"))],
    ["表格.xlsx", workbookOf({ 攻略: GUIDE.split("\n").map((line) => [line]) })],
  ];
  for (const [name, bytes] of cases) {
    await host.drop([outside(host, name, bytes)]);
    const dialog = page.getByRole("dialog", { name: "整理并导入为笔记" });
    const title = name.replace(/\.[^.]+$/, "");
    await expect(dialog).toContainText(`即将处理「${title}」`);
    await dialog.getByRole("button", { name: /规则整理/ }).click();
    await expect(page.getByText(`已成功导入「${title}.md」`)).toBeVisible();
    expect(note(host, `${title}.md`)).toContain("- **武器**：长剑");
    await expect(page.locator(".ProseMirror")).toContainText("No 1 · 甲");
  }
});

test("a mixed drop imports the Markdown files and asks about the first other file", async ({ page, host }) => {
  await openApp(page, host);
  const paths = [
    outside(host, "a.md", "# a\n\nA 正文\n"),
    outside(host, "b.md", "# b\n"),
    outside(host, "c.txt", GUIDE),
    outside(host, "d.pdf", "%PDF"),
  ];
  await host.drop(paths);
  await expect(page.getByRole("dialog", { name: "整理并导入为笔记" })).toContainText("即将处理「c」");
  await expect(treeItem(page, "a")).toBeVisible();
  await expect(treeItem(page, "b")).toBeVisible();
  await page.getByRole("button", { name: /规则整理/ }).click();
  await expect(page.getByText("已成功导入「c.md」")).toBeVisible();
});

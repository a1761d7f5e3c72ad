import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { deflatedBomb, docxOf, workbookOf, zipOf } from "../../ui/testing/importFixtures";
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

test("the import button organises the file the picker answers, under a free name", async ({ page, host }) => {
  await openApp(page, host);
  const guide = outside(host, "攻略.txt", GUIDE);
  const banner = page.locator(".editor-status-banner");
  const errorLine = page.locator(".sidebar-error");
  // Each round answers the picker, then checks the banner, the error line and the new note.
  const rounds: { answer: string | null; banner: string | null; error: string | null; note: string | null }[] = [
    { answer: null, banner: null, error: null, note: null },
    {
      answer: outside(host, "空白.txt", " \n\n"),
      banner: "导入失败：文件内容为空，无法整理。",
      error: "文件内容为空，无法整理。",
      note: null,
    },
    { answer: guide, banner: "已成功导入「攻略.md」", error: null, note: "攻略.md" },
    { answer: guide, banner: "已成功导入「攻略-1.md」", error: null, note: "攻略-1.md" },
  ];
  for (const round of rounds) {
    await host.queueDialog(round.answer);
    await page.getByRole("button", { name: "导入整理" }).click();
    const dialog = page.getByRole("dialog", { name: "整理并导入为笔记" });
    await expect(dialog).toContainText("支持 txt、Word、CSV、Excel 等文件，整理后会在笔记库中新建 Markdown 笔记。");
    // Without the assistant configured only the rules are offered.
    await expect(dialog.getByRole("button", { name: /AI 智能整理/ })).toBeDisabled();
    await expect(dialog).toContainText("请先在设置中启用 AI 并配置 API Key");
    await dialog.getByRole("button", { name: /规则整理/ }).click();
    await expect(dialog).toBeHidden();
    if (round.banner === null) await expect(banner).toHaveCount(0);
    else await expect(banner).toHaveText(new RegExp(`^${round.banner}`));
    if (round.error === null) await expect(errorLine).toHaveCount(0);
    else await expect(errorLine).toHaveText(round.error);
    if (round.note !== null) {
      expect(note(host, round.note)).toContain("- **武器**：长剑");
      await expect(treeItem(page, round.note.replace(/\.md$/, ""))).toBeVisible();
      await expect(page.locator(".ProseMirror")).toContainText("No 1 · 甲");
    }
  }
  // The cancelled and the failed rounds left nothing behind.
  expect(readdirSync(vaultDir(host)).sort()).toEqual(
    [".inkforge-order.json", "inbox.md", "攻略-1.md", "攻略.md"].sort(),
  );
});

test("an archive that expands to a gigabyte is refused in the flow's own error line", async ({ page, host }) => {
  await openApp(page, host);
  const errorLine = page.locator(".sidebar-error");
  const banner = page.locator(".editor-status-banner");
  // About 1 MB each, the directory claiming 1 KB, 1 GiB behind it.
  const bomb = (entry: string) => zipOf([{ name: entry, deflated: deflatedBomb(1024), declaredSize: 1024 }]);
  const cases: [string, string][] = [
    ["炸弹.docx", "word/document.xml"],
    ["炸弹.xlsx", "xl/worksheets/sheet1.xml"],
  ];
  for (const [name, entry] of cases) {
    await host.drop([outside(host, name, bomb(entry))]);
    await page
      .getByRole("dialog", { name: "整理并导入为笔记" })
      .getByRole("button", { name: /规则整理/ })
      .click();
    const message = `文件过大：其中的「${entry}」解压后超过 64 MB，无法整理。`;
    await expect(errorLine).toHaveText(message);
    await expect(banner).toHaveText(new RegExp(`^导入失败：${message}`));
  }
  expect(readdirSync(vaultDir(host)).filter((file) => file.startsWith("炸弹"))).toEqual([]);
  // The page answers and holds little: the count stopped at the limit.
  const heap = await page.evaluate(
    () => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0,
  );
  expect(heap).toBeLessThan(512 * 1024 * 1024);
});

test("a dropped file's control and direction characters do not reach its note's name", async ({ page, host }) => {
  await openApp(page, host);
  await host.drop([outside(host, "abc\u202eDM.exe\u0007.txt", GUIDE)]);
  const dialog = page.getByRole("dialog", { name: "整理并导入为笔记" });
  await expect(dialog).toContainText("即将处理「abcDM.exe」");
  await dialog.getByRole("button", { name: /规则整理/ }).click();
  await expect(page.getByText("已成功导入「abcDM.exe.md」")).toBeVisible();
  expect(note(host, "abcDM.exe.md")).toContain("- **武器**：长剑");
});

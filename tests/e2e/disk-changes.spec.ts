import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "./helpers";

// The open note changed behind the program's back, against the test host's own monitor of
// the note: the page hears of it while it is open.

const vaultOf = (home: string) => path.join(home, "Documents", "Scrivlet");
const editor = (page: Page) => page.locator(".prose-editor");
const status = (page: Page) => page.locator(".toolbar-status");

test.use({ homeFiles: { "Documents/Scrivlet/周记.md": "# 周记\n\n第一周。\n" } });

test("a clean note rewritten by another program is reloaded; a changed one asks first", async ({ page, host }) => {
  const note = path.join(vaultOf(host.home), "周记.md");
  await page.goto("/");
  await expect(status(page)).toHaveText("周记.md · 已全部保存");

  writeFileSync(`${note}.tmp`, "# 周记\n\n别处写的。\n");
  renameSync(`${note}.tmp`, note);
  await expect(editor(page)).toContainText("别处写的。");
  await expect(page.locator(".editor-status-banner")).toContainText("已重新载入");

  await editor(page).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("我的");
  await expect(status(page)).toHaveText("周记.md · 有未保存的更改");
  writeFileSync(note, "# 周记\n\n别处又写了一次。\n");
  await expect(page.locator("#disk-change-title")).toHaveText("笔记已在其他程序中修改");
  await expect(status(page)).not.toContainText("已全部保存");

  await page.getByRole("button", { name: "采用文件中的内容" }).click();
  await expect(editor(page)).toContainText("别处又写了一次。");
  await expect(status(page)).toHaveText("周记.md · 已全部保存");
  const copy = path.join(vaultOf(host.home), "周记（未保存的修改）.md");
  await expect.poll(() => readFileSync(copy, "utf8")).toContain("别处写的。我的");
  expect(readFileSync(note, "utf8")).toBe("# 周记\n\n别处又写了一次。\n");
});

test("an imported note whose source another editor replaced takes its text, then keeps writing back", async ({
  page,
  host,
}) => {
  const source = path.join(host.home, "外部", "读书.md");
  mkdirSync(path.dirname(source));
  writeFileSync(source, "# 读书\n\n导入时。\n");
  await page.goto("/");
  await expect(status(page)).toHaveText("周记.md · 已全部保存");
  await host.waitForListener("open-file");
  await host.emit("open-file", [source]);
  await expect(status(page)).toHaveText("读书.md · 已全部保存");

  // Saved by another editor: a new file renamed over the source.
  writeFileSync(`${source}.tmp`, "# 读书\n\n另一个编辑器写的。\n");
  renameSync(`${source}.tmp`, source);
  await expect(editor(page)).toContainText("另一个编辑器写的。");
  await expect(status(page)).toHaveText("读书.md · 已全部保存");

  await editor(page).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("接着");
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("读书.md · 已全部保存");
  await expect.poll(() => readFileSync(source, "utf8")).toContain("另一个编辑器写的。接着");
  await expect(page.locator(".sidebar-error")).toHaveCount(0);
  expect(readFileSync(path.join(vaultOf(host.home), "读书.md"), "utf8")).toContain("另一个编辑器写的。接着");
});

// Whatever the user chooses, the editor takes the keys back with the caret where it was: the
// next keys go on from the text the user was typing.
const choices: { choice: string; outside: (note: string, vault: string) => void; after: string }[] = [
  {
    choice: "保留我的修改",
    outside: (note) => writeFileSync(note, "# 周记\n\n别处写的。\n"),
    after: "第一周。我的再写",
  },
  {
    choice: "采用文件中的内容",
    outside: (note) => writeFileSync(note, "# 周记\n\n第一周。别处\n"),
    after: "第一周。别处再写",
  },
  { choice: "暂不保存", outside: (note) => rmSync(note), after: "第一周。我的再写" },
  { choice: "写回原位置", outside: (note) => rmSync(note), after: "第一周。我的再写" },
  { choice: "另存为副本", outside: (note) => rmSync(note), after: "第一周。我的再写" },
  { choice: "知道了", outside: (_note, vault) => renameSync(vault, `${vault}.移走`), after: "第一周。我的再写" },
];
for (const { choice, outside, after } of choices) {
  test(`after "${choice}" the keys go on in the note at the caret`, async ({ page, host }) => {
    const vault = vaultOf(host.home);
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await editor(page).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("我的");
    await expect(status(page)).toHaveText("周记.md · 有未保存的更改");
    outside(path.join(vault, "周记.md"), vault);
    await expect(page.locator("#disk-change-title")).toBeVisible();
    await page.getByRole("button", { name: choice }).click();
    await expect(page.locator("#disk-change-title")).toHaveCount(0);
    await expect(editor(page)).toBeFocused();
    // The caret is put back once the editor has drawn a frame.
    await expect
      .poll(() => page.evaluate(() => getSelection()?.focusNode?.parentElement?.closest("p")?.textContent ?? ""))
      .toContain("第一周");
    await page.keyboard.type("再写");
    await expect(editor(page)).toContainText(after);
  });
}

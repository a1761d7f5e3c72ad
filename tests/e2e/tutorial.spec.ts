import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { tutorialNoteMarkdown } from "../../ui/dialogs/tutorialNoteText";
import { expect, test } from "./helpers";

// "打开示例笔记" against real files: a tutorial the user has changed is never written over.

const vaultOf = (home: string) => path.join(home, "Documents", "Scrivlet");
const status = (page: Page) => page.locator(".toolbar-status");

async function openSample(page: Page) {
  await page.getByLabel("使用教程").click();
  await page.getByRole("button", { name: "打开示例笔记" }).click();
}

const tutorialNames = (home: string) =>
  readdirSync(vaultOf(home))
    .filter((name) => name.startsWith("教程示例"))
    .sort();

test.describe("with a tutorial the user has changed", () => {
  const edited = "# Scrivlet · 新手教程\n\n我在这里记下了自己的笔记。\n";
  test.use({ homeFiles: { "Documents/Scrivlet/周记.md": "# 周记\n", "Documents/Scrivlet/教程示例.md": edited } });

  test("the changed note stays and the tutorial opens under a free name", async ({ page, host }) => {
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await openSample(page);
    await expect(status(page)).toHaveText("教程示例-1.md · 已全部保存");
    await expect(page.locator(".editor-status-banner")).toContainText(
      "「教程示例.md」里有你的修改，已原样保留；示例笔记打开为「教程示例-1.md」",
    );
    const vault = vaultOf(host.home);
    expect(readFileSync(path.join(vault, "教程示例.md"), "utf8")).toBe(edited);
    expect(readFileSync(path.join(vault, "教程示例-1.md"), "utf8")).toBe(tutorialNoteMarkdown);

    // Asked again, the unchanged copy is opened; nothing new is written.
    await page.locator('[data-tree-kind="file"]', { hasText: "周记.md" }).click();
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await openSample(page);
    await expect(status(page)).toHaveText("教程示例-1.md · 已全部保存");
    expect(tutorialNames(host.home)).toEqual(["教程示例-1.md", "教程示例.md"]);
    expect(readFileSync(path.join(vault, "教程示例.md"), "utf8")).toBe(edited);
  });
});

test.describe("without a tutorial", () => {
  test.use({ homeFiles: { "Documents/Scrivlet/周记.md": "# 周记\n" } });

  test("the tutorial is written once and opened again as it is", async ({ page, host }) => {
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await openSample(page);
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    expect(readFileSync(path.join(vaultOf(host.home), "教程示例.md"), "utf8")).toBe(tutorialNoteMarkdown);
    await openSample(page);
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    expect(tutorialNames(host.home)).toEqual(["教程示例.md"]);
  });
});

test.describe("with the tutorial saved by the program itself", () => {
  test.use({ homeFiles: { "Documents/Scrivlet/周记.md": "# 周记\n" } });

  test("Ctrl+S in it, or a change undone and saved, keep it the tutorial: it opens again, no copy", async ({
    page,
    host,
  }) => {
    const tutorial = path.join(vaultOf(host.home), "教程示例.md");
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await openSample(page);
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    await page.locator(".prose-editor").click();
    await page.keyboard.press("Control+s");
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    expect(readFileSync(tutorial, "utf8")).toBe(tutorialNoteMarkdown);

    // The editor writes the note in its own form: what the program wrote there is no change.
    await page.keyboard.press("Control+End");
    await page.keyboard.type("ZQX");
    await page.keyboard.press("Control+s");
    await expect.poll(() => readFileSync(tutorial, "utf8").includes("ZQX")).toBe(true);
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    for (let i = 0; i < 3; i++) await page.keyboard.press("Backspace");
    await page.keyboard.press("Control+s");
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    await expect.poll(() => readFileSync(tutorial, "utf8").includes("ZQX")).toBe(false);

    await page.locator('[data-tree-kind="file"]', { hasText: "周记.md" }).click();
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await openSample(page);
    await expect(status(page)).toHaveText("教程示例.md · 已全部保存");
    await expect(page.locator(".editor-status-banner")).toHaveCount(0);
    expect(tutorialNames(host.home)).toEqual(["教程示例.md"]);
  });
});

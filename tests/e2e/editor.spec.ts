import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { Locator, Page } from "@playwright/test";
import { expect, hostBinary, test } from "./helpers";

// The note editor inside the real page against the test host: typing, the block and table
// menus, formulas, diagram blocks, the code theme, and how a note of every construct looks.

const screenshotDir = path.join(path.dirname(hostBinary), "page-screenshots");
const VAULT = "Documents/Scrivlet";

const everyConstruct = [
  "# 第一章 标题",
  "",
  "正文里有 **粗体**、*斜体*、~~删除线~~、`行内代码`、[链接](https://example.com) 和公式 $E = mc^2$。",
  "",
  "## 列表",
  "",
  "- 苹果",
  "- 香蕉",
  "  - 小香蕉",
  "",
  "1. 第一",
  "2. 第二",
  "",
  "- [x] 已完成",
  "- [ ] 待办",
  "",
  "### 引用与代码",
  "",
  "> 引用的一段话。",
  "",
  "```js",
  "const answer = 42;",
  "function greet(name) { return `hi ${name}`; }",
  "```",
  "",
  "$$",
  "\\sum_{i=1}^{n} x_i",
  "$$",
  "",
  "| 名称 | 数量 |",
  "| --- | --- |",
  "| 苹果 | 3 |",
  "| 香蕉 | 5 |",
  "",
  "```mermaid",
  "flowchart TD",
  "  A[开始] --> B[结束]",
  "```",
  "",
  "---",
  "",
  "![标志](/logo.png)",
  "",
  "最后一段。",
  "",
].join("\n");

test.use({ homeFiles: { [`${VAULT}/全部.md`]: everyConstruct } });

const editor = (page: Page) => page.locator(".prose-editor");
const diagram = (page: Page) => page.locator(".mermaid-block .mermaid-preview.is-rendered svg");

async function openNote(page: Page) {
  await page.goto("/");
  await expect(page.locator(".toolbar-status")).toHaveText(/^全部\.md · /);
  await expect(editor(page)).toHaveAttribute("contenteditable", "true");
}

// Puts the cursor at the end of the element's text.
async function clickEnd(target: Locator) {
  const box = (await target.boundingBox())!;
  // On the last line: the middle of a block of two lines is the boundary between them.
  await target.click({ position: { x: box.width - 2, y: box.height - 4 } });
  await target.page().keyboard.press("End");
}

async function toggleTheme(page: Page, to: "dark" | "light") {
  await page.locator(".theme-toggle").click();
  await expect(page.locator("html")).toHaveAttribute("data-theme", to);
}

test("typing with the Markdown rules reaches the file on Ctrl+S", async ({ page, host }) => {
  await openNote(page);
  await clickEnd(editor(page).locator("p", { hasText: "最后一段。" }));
  await page.keyboard.press("Enter");
  await page.keyboard.type("## 新的小节");
  await page.keyboard.press("Enter");
  await page.keyboard.type("- 一项 **加粗** 了");
  await expect(editor(page).locator("h2", { hasText: "新的小节" })).toBeVisible();
  await expect(editor(page).locator("ul li strong", { hasText: "加粗" })).toBeVisible();
  await expect(page.locator(".toolbar-status")).toHaveText("全部.md · 有未保存的更改");
  await page.keyboard.press("Control+s");
  await expect(page.locator(".toolbar-status")).toHaveText("全部.md · 已全部保存");
  const saved = readFileSync(path.join(host.home, VAULT, "全部.md"), "utf8");
  expect(saved).toMatch(/最后一段。\n\n## 新的小节\n\n- 一项 \*\*加粗\*\* 了\n?$/);
  expect(saved).toContain("```mermaid\nflowchart TD\n  A[开始] --> B[结束]\n```");
});

test("the block menu floats above a code block and a quote and acts on them", async ({ page }) => {
  await openNote(page);
  const menu = page.locator(".block-bubble-menu:not(.table-context-menu)");
  await expect(menu).toBeHidden();

  const code = editor(page).locator("pre", { hasText: "const answer" });
  await code.locator("code").click();
  await expect(menu).toBeVisible();
  await expect(menu.locator(".block-bubble-label")).toHaveText("代码块");
  // 8 px above the selection.
  const menuBox = (await menu.boundingBox())!;
  const caretTop = await page.evaluate(() => window.getSelection()!.getRangeAt(0).getClientRects()[0].top);
  expect(Math.abs(caretTop - 8 - (menuBox.y + menuBox.height))).toBeLessThan(2);

  const quote = editor(page).locator("blockquote");
  await clickEnd(quote.locator("p"));
  await expect(menu.locator(".block-bubble-label")).toHaveText("引用");
  await menu.getByRole("button", { name: "转为正文" }).click();
  await expect(editor(page).locator("blockquote")).toHaveCount(0);
  await expect(editor(page).locator("p", { hasText: "引用的一段话。" })).toBeVisible();

  await code.locator("code").click();
  await expect(menu.locator(".block-bubble-label")).toHaveText("代码块");
  await menu.getByRole("button", { name: "删除块" }).click();
  await expect(editor(page).locator("pre", { hasText: "const answer" })).toHaveCount(0);

  // Focus elsewhere hides it.
  await page.locator(".vault-path").click();
  await expect(menu).toBeHidden();
});

test("the table menu opens at the pointer and stays 10 px inside the window", async ({ page }) => {
  await page.setViewportSize({ width: 1000, height: 700 });
  await openNote(page);
  const menu = page.locator(".table-context-menu");
  const first = editor(page).locator("td", { hasText: "苹果" });
  await first.scrollIntoViewIfNeeded();
  const box = (await first.boundingBox())!;
  const at = { x: box.x + 10, y: box.y + box.height / 2 };
  await page.mouse.click(at.x, at.y, { button: "right" });
  await expect(menu).toBeVisible();
  await expect(menu.locator(".block-bubble-label")).toHaveText("表格");
  const placed = (await menu.boundingBox())!;
  expect(Math.abs(placed.x - at.x)).toBeLessThan(1);
  expect(Math.abs(placed.y - at.y)).toBeLessThan(1);
  await page.keyboard.press("Escape");
  await expect(menu).toBeHidden();

  // A press in the padding under the text of a row's last cell is a press in that cell.
  const cell = (await editor(page).locator("td", { hasText: "3" }).boundingBox())!;
  await page.mouse.click(cell.x + 10, cell.y + cell.height - 3, { button: "right" });
  await expect(menu).toBeVisible();
  await menu.getByRole("button", { name: "插入行" }).click();
  await expect(menu).toBeHidden();
  const rows = editor(page).locator("tr");
  await expect(rows).toHaveCount(4);
  await expect(rows.nth(1)).toHaveText("苹果3");
  await expect(rows.nth(2)).toHaveText("");
  await expect(rows.nth(3)).toHaveText("香蕉5");

  // The last cell brought to the window's bottom-right corner.
  const last = editor(page).locator("td", { hasText: "5" });
  await last.evaluate((element) => element.scrollIntoView({ block: "end", inline: "end" }));
  const corner = (await last.boundingBox())!;
  const viewport = page.viewportSize()!;
  const x = corner.x + corner.width - 3;
  const y = corner.y + corner.height - 3;
  expect(viewport.height - y).toBeLessThan(80);
  expect(viewport.width - x).toBeLessThan(80);
  await page.mouse.click(x, y, { button: "right" });
  await expect(menu).toBeVisible();
  const kept = (await menu.boundingBox())!;
  expect(kept.x + kept.width).toBeLessThanOrEqual(viewport.width - 10 + 0.5);
  expect(kept.y + kept.height).toBeLessThanOrEqual(viewport.height - 10 + 0.5);
  expect(kept.x).toBeGreaterThanOrEqual(10);
  expect(kept.y).toBeGreaterThanOrEqual(10);
  await page.keyboard.press("Escape");
  await expect(menu).toBeHidden();
});

test("formulas are rendered by KaTeX, inline and as a block", async ({ page }) => {
  await openNote(page);
  const inline = editor(page).locator("p .katex").first();
  await expect(inline).toBeVisible();
  await expect(inline.locator("annotation")).toHaveText("E = mc^2");
  const block = editor(page).locator(".katex-display, [data-type='block-math'] .katex").first();
  await expect(block).toBeVisible();
  await expect(block.locator("annotation")).toHaveText("\\sum_{i=1}^{n} x_i");
  // Rendered glyphs, not the source text.
  await expect(block.locator(".katex-html")).not.toContainText("\\sum");
});

test("the page is served under its policy and a note of every construct draws without breaching it", async ({
  page,
}) => {
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { violations: string[] }).violations = seen;
    document.addEventListener("securitypolicyviolation", (event) =>
      seen.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  const response = await page.goto("/");
  expect(response!.headers()["content-security-policy"]).toContain("script-src 'self'; ");
  await expect(page.locator(".toolbar-status")).toHaveText(/^全部\.md · /);
  await expect(editor(page).locator(".katex").first()).toBeVisible();
  await page.locator(".mermaid-block").scrollIntoViewIfNeeded();
  await expect(diagram(page)).toBeVisible({ timeout: 15_000 });
  await expect(editor(page).locator("pre code .hljs-keyword").first()).toBeAttached();
  expect(await page.evaluate(() => (window as unknown as { violations: string[] }).violations)).toEqual([]);
  // A script that slipped in as markup does not run.
  expect(
    await page.evaluate(async () => {
      const element = document.createElement("script");
      element.textContent = "window.ranInline = true";
      document.head.append(element);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return [
        (window as unknown as { ranInline?: boolean }).ranInline ?? false,
        (window as unknown as { violations: string[] }).violations.length,
      ];
    }),
  ).toEqual([false, 1]);
});

test("a diagram renders to SVG, again after an edit and after a theme switch", async ({ page }) => {
  await openNote(page);
  await page.locator(".mermaid-block").scrollIntoViewIfNeeded();
  await expect(diagram(page)).toBeVisible({ timeout: 15_000 });
  await expect(diagram(page)).toContainText("开始");
  await expect(diagram(page)).toContainText("结束");
  const firstId = await diagram(page).getAttribute("id");

  const source = page.locator(".mermaid-block code.language-mermaid");
  const sourceBox = (await source.boundingBox())!;
  // The end of its last line.
  await source.click({ position: { x: sourceBox.width - 2, y: sourceBox.height - 4 } });
  await page.keyboard.press("End");
  await page.keyboard.type(" --> C[归档]");
  await expect(diagram(page)).toContainText("归档", { timeout: 10_000 });
  const editedId = await diagram(page).getAttribute("id");
  expect(editedId).not.toBe(firstId);

  const darkFill = await diagram(page)
    .locator(".node rect, .node polygon")
    .first()
    .evaluate((el) => getComputedStyle(el).fill);
  await toggleTheme(page, "light");
  await expect.poll(() => diagram(page).getAttribute("id"), { timeout: 10_000 }).not.toBe(editedId);
  await expect(diagram(page)).toContainText("归档");
  const lightFill = await diagram(page)
    .locator(".node rect, .node polygon")
    .first()
    .evaluate((el) => getComputedStyle(el).fill);
  expect(lightFill).not.toBe(darkFill);

  // No render leftovers outside the diagram blocks.
  expect(
    await page.evaluate(
      () =>
        [...document.querySelectorAll("[id^='ikf-mermaid'], [id^='dikf-mermaid']")].filter(
          (element) => !element.closest(".mermaid-block"),
        ).length,
    ),
  ).toBe(0);
});

test("the code theme link follows the colour theme", async ({ page }) => {
  await openNote(page);
  const link = page.locator("link#ikf-hljs-theme");
  await expect(link).toHaveAttribute("rel", "stylesheet");
  await expect(link).toHaveAttribute("href", /\/assets\/github-dark-[^/]+\.css$/);
  const keyword = editor(page).locator("pre code .hljs-keyword").first();
  await expect(keyword).toHaveText("const");
  const darkColour = await keyword.evaluate((el) => getComputedStyle(el).color);

  await toggleTheme(page, "light");
  await expect(link).toHaveAttribute("href", /\/assets\/github-[^/-]+\.css$/);
  await expect.poll(() => keyword.evaluate((el) => getComputedStyle(el).color)).not.toBe(darkColour);
  expect(await page.locator("link#ikf-hljs-theme").count()).toBe(1);
  const sheetLoaded = await link.evaluate((el) => (el as HTMLLinkElement).sheet !== null);
  expect(sheetLoaded).toBe(true);

  await toggleTheme(page, "dark");
  await expect(link).toHaveAttribute("href", /\/assets\/github-dark-[^/]+\.css$/);
});

test("a note of every construct in both themes: screenshots, and the assistant bar clear of the text", async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 2000 });
  await openNote(page);
  await expect(diagram(page)).toBeVisible({ timeout: 15_000 });
  await expect(editor(page).locator("img")).toHaveJSProperty("complete", true);

  const bar = page.locator(".selection-ai-bar");
  const heading = editor(page).locator("h1");
  const barBox = (await bar.boundingBox())!;
  const headingBox = (await heading.boundingBox())!;
  expect(barBox.y + barBox.height).toBeLessThanOrEqual(headingBox.y);

  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, "editor-every-construct-dark.png") });
  const darkId = await diagram(page).getAttribute("id");
  await toggleTheme(page, "light");
  await expect.poll(() => diagram(page).getAttribute("id"), { timeout: 10_000 }).not.toBe(darkId);
  await page.screenshot({ path: path.join(screenshotDir, "editor-every-construct-light.png") });
});

test.describe("with a long note", () => {
  // Far more blocks than the page keeps drawn, each with its own text.
  const line = (i: number) =>
    i % 3 === 0 ? `## 小节 ${i}` : i % 3 === 1 ? `第 ${i} 段：${"文字".repeat(40)}` : `- 条目 ${i}`;
  const long = Array.from({ length: 1500 }, (_, i) => line(i)).join("\n\n") + "\n";
  test.use({ homeFiles: { [`${VAULT}/长文.md`]: long } });

  /** The text of the paragraph at the middle of the pane, or null where nothing is drawn. */
  const middleParagraph = (page: Page) =>
    page.evaluate(() => {
      const box = document.querySelector(".tiptap-editor")!.getBoundingClientRect();
      for (let dy = 0; dy < box.height / 2; dy += 8) {
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2 + dy);
        const block = hit?.closest(".ProseMirror > p");
        if (block) return { text: block.textContent!.slice(0, 8), top: block.getBoundingClientRect().top };
      }
      return null;
    });

  test("draws only the blocks near the view; scrolling shows the text in place, and typing there is saved", async ({
    page,
    host,
  }) => {
    await page.goto("/");
    await expect(page.locator(".toolbar-status")).toHaveText("长文.md · 已全部保存", { timeout: 15_000 });
    // The blocks far from the view stand in, a run of them as one element in the page.
    await expect.poll(() => editor(page).evaluate((root) => root.children.length)).toBeLessThan(400);
    await expect(editor(page).locator(":scope > .block-stand-in").first()).toBeAttached();

    const pane = page.locator(".tiptap-editor");
    await pane.evaluate((element) => (element.scrollTop = element.scrollHeight / 2));
    await expect.poll(() => middleParagraph(page)).not.toBeNull();
    // Once drawn, the text stays where it is on the screen.
    const settled = (await middleParagraph(page))!;
    await page.waitForTimeout(300);
    expect(await middleParagraph(page)).toEqual(settled);
    for (let i = 0; i < 6; i++) {
      await page.mouse.move(600, 400);
      await page.mouse.wheel(0, 700);
      await expect.poll(() => middleParagraph(page)).not.toBeNull();
    }

    const target = (await middleParagraph(page))!.text.match(/^第 (\d+) 段/)![1];
    await clickEnd(editor(page).locator("p", { hasText: `第 ${target} 段：` }));
    await page.keyboard.type("（补）");
    await page.keyboard.press("Control+End");
    await page.keyboard.type("结尾");
    await page.keyboard.press("Control+Home");
    await page.keyboard.type("开头");
    await page.keyboard.press("Control+s");
    await expect(page.locator(".toolbar-status")).toHaveText("长文.md · 已全部保存");
    const expected = long
      .replace(`第 ${target} 段：${"文字".repeat(40)}`, `第 ${target} 段：${"文字".repeat(40)}（补）`)
      .replace("## 小节 0", "## 开头小节 0")
      // After a closing list the editor keeps an empty paragraph, where Ctrl+End goes.
      .replace(/- 条目 1499\n$/, "- 条目 1499\n\n结尾");
    expect(readFileSync(path.join(host.home, VAULT, "长文.md"), "utf8").trimEnd()).toBe(expected);
  });
});

// As deep as the editor still takes the note (past 5,000 marks it opens as plain text).
test.describe("with emphasis nested 2,400 deep", () => {
  const deep = `${"*a ".repeat(2400)}b${" a*".repeat(2400)}\n`;
  test.use({ homeFiles: { [`${VAULT}/深.md`]: deep } });

  test("the note shows, takes typing and is saved whole", async ({ page, host }) => {
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto("/");
    await expect(page.locator(".toolbar-status")).toHaveText("深.md · 已全部保存", { timeout: 15_000 });
    await expect(editor(page).locator("p > em")).toHaveCount(1);
    await editor(page).locator("p").first().click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("!");
    await page.keyboard.press("Control+s");
    await expect(page.locator(".toolbar-status")).toHaveText("深.md · 已全部保存");
    expect(readFileSync(path.join(host.home, VAULT, "深.md"), "utf8")).toBe(
      `*${"a ".repeat(2400)}b${" a".repeat(2400)}!*\n`,
    );
    expect(errors).toEqual([]);
  });
});

import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "./helpers";

// The "/" menu in a real note against the test host: opening at the cursor, choosing with the
// keyboard, closing, what each item inserts, tidy, and an assistant item reaching a service.

const noteFile = (home: string) => path.join(home, "Documents", "Scrivlet", "草稿.md");
const editor = (page: Page) => page.locator(".prose-editor");
const status = (page: Page) => page.locator(".toolbar-status");
const menu = (page: Page) => page.locator(".slash-menu");
const activeTitle = (page: Page) => page.locator(".slash-menu-item.active .slash-menu-item-title");

async function openNote(page: Page) {
  await page.goto("/");
  await expect(status(page)).toHaveText("草稿.md · 已全部保存");
}

// Empties the note and leaves the cursor in its one empty paragraph.
async function emptyNote(page: Page) {
  // Clicked only to take the focus: a click may land on what the last step left over the text.
  if (!(await editor(page).evaluate((node) => node.contains(document.activeElement)))) await editor(page).click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  // An emptied quote or list keeps its wrapper; one more Backspace lifts the paragraph out.
  await page.keyboard.press("Backspace");
}

async function choose(page: Page, query: string, title: string) {
  await page.keyboard.type(`/${query}`);
  await expect(activeTitle(page)).toHaveText(title);
  await page.keyboard.press("Enter");
  await expect(menu(page)).toBeHidden();
}

async function saved(page: Page, home: string): Promise<string> {
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("草稿.md · 已全部保存");
  return readFileSync(noteFile(home), "utf8");
}

test.describe("in a note", () => {
  test.use({ homeFiles: { "Documents/Scrivlet/草稿.md": "起笔\n" } });

  test("typing / opens the menu at the cursor; arrows and Enter choose", async ({ page, host }) => {
    await openNote(page);
    await editor(page).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" /");
    await expect(menu(page)).toBeVisible();
    const caret = await page.evaluate(() => {
      const rect = window.getSelection()!.getRangeAt(0).getBoundingClientRect();
      return { left: rect.left, bottom: rect.bottom };
    });
    const box = (await menu(page).boundingBox())!;
    expect(Math.abs(box.x - caret.left)).toBeLessThan(40);
    expect(box.y).toBeGreaterThanOrEqual(caret.bottom - 2);
    expect(box.y - caret.bottom).toBeLessThan(40);

    await expect(activeTitle(page)).toHaveText("正文");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await expect(activeTitle(page)).toHaveText("标题 2");
    await page.keyboard.press("ArrowUp");
    await expect(activeTitle(page)).toHaveText("标题 1");
    await page.keyboard.press("Enter");
    await expect(menu(page)).toBeHidden();
    await expect(editor(page).locator("h1")).toHaveText(/^起笔\s*$/);
    expect(await saved(page, host.home)).not.toContain("/");
  });

  test("Escape and a click outside close the menu and keep the typed text", async ({ page }) => {
    await openNote(page);
    await emptyNote(page);
    await page.keyboard.type("/引");
    await expect(activeTitle(page)).toHaveText("引用");
    await page.keyboard.press("Escape");
    await expect(menu(page)).toBeHidden();
    await expect(editor(page)).toHaveText("/引");

    await emptyNote(page);
    await page.keyboard.type("/");
    await expect(menu(page)).toBeVisible();
    await page.locator(".vault-path").click();
    await expect(menu(page)).toBeHidden();
    await expect(editor(page)).toHaveText("/");
  });

  test("each block item inserts its block", async ({ page, host }) => {
    const cases: [query: string, title: string, selector: string, markdown: string][] = [
      ["h1", "标题 1", "h1", "# x"],
      ["h2", "标题 2", "h2", "## x"],
      ["h3", "标题 3", "h3", "### x"],
      ["h4", "标题 4", "h4", "#### x"],
      ["h5", "标题 5", "h5", "##### x"],
      ["h6", "标题 6", "h6", "###### x"],
      ["bullet", "无序列表", "ul li", "- x"],
      ["ordered", "有序列表", "ol li", "1. x"],
      ["todo", "待办列表", 'ul[data-type="taskList"] li', "- [ ] x"],
      ["quote", "引用", "blockquote", "> x"],
      ["code", "代码块", "pre", "```plaintext\nx\n```"],
      ["table", "表格", "table th", "| x |  |  |\n| --- | --- | --- |"],
      ["divider", "分割线", "hr", "---"],
    ];
    await openNote(page);
    for (const [query, title, selector, markdown] of cases) {
      await emptyNote(page);
      await choose(page, query, title);
      await expect(editor(page).locator(selector).first(), title).toBeVisible();
      if (selector !== "hr") await page.keyboard.type("x");
      expect(await saved(page, host.home), title).toContain(markdown);
    }
    // 正文 turns a heading back into a paragraph.
    await emptyNote(page);
    await choose(page, "h2", "标题 2");
    await page.keyboard.type("y ");
    await choose(page, "text", "正文");
    await expect(editor(page).locator("h2")).toHaveCount(0);
    await expect(editor(page).locator("p").first()).toHaveText(/^y\s*$/);
  });

  test("the formula items ask for LaTeX and insert a formula", async ({ page, host }) => {
    await openNote(page);
    await emptyNote(page);
    await choose(page, "formula", "行内公式");
    const dialog = page.locator(".formula-dialog");
    await expect(dialog.locator(".modal-title")).toHaveText("插入行内公式");
    await expect(dialog.locator("textarea")).toHaveValue("E = mc^2");
    await dialog.locator("textarea").fill("a^2");
    await dialog.getByRole("button", { name: "插入" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(editor(page).locator('[data-type="inline-math"] .katex')).toBeVisible();
    expect(await saved(page, host.home)).toBe("$a^2$\n");

    await emptyNote(page);
    await choose(page, "公式块", "公式块");
    await expect(dialog.locator(".modal-title")).toHaveText("插入公式块");
    await dialog.getByRole("button", { name: "插入" }).click();
    await expect(editor(page).locator('[data-type="block-math"] .katex')).toBeVisible();
    expect(await saved(page, host.home)).toContain("$$\n\\sum_{i=1}^{n} x_i\n$$");
  });

  test("the diagram item inserts a diagram block that renders", async ({ page, host }) => {
    await openNote(page);
    await emptyNote(page);
    await choose(page, "mermaid", "流程图");
    await expect(editor(page).locator(".mermaid-block .mermaid-preview svg")).toBeVisible({ timeout: 15_000 });
    expect(await saved(page, host.home)).toContain("```mermaid\ngraph TD\n    A[开始] --> B[结束]\n```");
  });
});

test.describe("in a labelled note", () => {
  test.use({ homeFiles: { "Documents/Scrivlet/草稿.md": "No 1.【甲】\n\n特点：快  准\n\n武器：长剑\n" } });

  test("tidy turns the note into its tidy form", async ({ page, host }) => {
    await openNote(page);
    await editor(page).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await choose(page, "tidy", "整理文本");
    await expect(editor(page).locator("h2")).toHaveText("No 1 · 甲");
    expect(await saved(page, host.home)).toBe("## No 1 · 甲\n\n- **特点**：快 · 准\n- **武器**：长剑\n");
  });
});

test.describe("in a plain note", () => {
  test.use({ homeFiles: { "Documents/Scrivlet/草稿.md": "plain words\n" } });

  test("tidy shows a notice and leaves the note as it was", async ({ page, host }) => {
    await openNote(page);
    await editor(page).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await choose(page, "tidy", "整理文本");
    await expect(page.locator(".slash-notice")).toContainText("未能识别可整理的文本结构");
    await expect(editor(page)).toHaveText("plain words");
    expect(readFileSync(noteFile(host.home), "utf8")).toBe("plain words\n");
  });
});

// A chat-completions service on 127.0.0.1 that answers every request with one reply.
async function startFakeService(reply: string) {
  const requests: { url: string; authorization: string; body: any }[] = [];
  const server: Server = createServer((request, response) => {
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk: string) => (body += chunk));
    request.on("end", () => {
      requests.push({
        url: request.url ?? "",
        authorization: request.headers.authorization ?? "",
        body: JSON.parse(body),
      });
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(
        JSON.stringify({
          model: "fake-model",
          choices: [{ index: 0, message: { role: "assistant", content: reply }, finish_reason: "stop" }],
          usage: { prompt_tokens: 3, completion_tokens: 2, total_tokens: 5 },
        }),
      );
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { baseUrl: `http://127.0.0.1:${port}/v1`, requests, close: () => new Promise((r) => server.close(r)) };
}

test.describe("with the assistant configured", () => {
  test.use({ homeFiles: { "Documents/Scrivlet/草稿.md": "今天写了很多字。\n" }, keyring: true });

  test("an assistant item sends the note to the service and applies the answer", async ({ page, host }) => {
    const service = await startFakeService("润色后的文字。");
    try {
      const stored = await host.invokeHost("save_ai_config", {
        config: {
          enabled: true,
          provider: "custom",
          baseUrl: service.baseUrl,
          apiKey: "sk-test-slash-0123456789",
          model: "fake-model",
          timeoutMs: 10_000,
        },
      });
      expect(stored).toEqual({ ok: null });
      await openNote(page);
      await editor(page).click();
      await page.keyboard.press("Control+End");
      await page.keyboard.press("Enter");
      await choose(page, "polish", "AI 润色");
      const result = page.locator(".ai-result-dialog");
      await expect(result.locator(".ai-result-preview")).toHaveValue("润色后的文字。", { timeout: 15_000 });
      expect(service.requests).toHaveLength(1);
      expect(service.requests[0].url).toBe("/v1/chat/completions");
      expect(service.requests[0].authorization).toBe("Bearer sk-test-slash-0123456789");
      expect(JSON.stringify(service.requests[0].body.messages)).toContain("今天写了很多字。");
      await result.getByRole("button", { name: "应用到笔记" }).click();
      await expect(editor(page)).toHaveText("润色后的文字。");
    } finally {
      await service.close();
    }
  });
});

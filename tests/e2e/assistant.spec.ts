import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { docxOf } from "../../ui/testing/importFixtures";
import { completion, startFakeChatServer, type FakeChatServer } from "./fakeChatServer";
import { expect, test, type TestHost } from "./helpers";

// The assistant as a user meets it: configured in the settings against a small chat service
// on 127.0.0.1, run from the selection bar, from the tree and from the import dialog. The
// session's keyring holds one key for every host, so these tests run one after the other.
test.describe.configure({ mode: "serial" });

const KEY = "sk-e2e-0123456789abcdef";
const NOTE = "# 游记\n\n今天天气很好。\n\n第二段保持不变。\n";
const vaultDir = (host: TestHost) => path.join(host.home, "Documents", "Scrivlet");

test.use({ homeFiles: { "Documents/Scrivlet/游记.md": NOTE }, keyring: true });

let chat: FakeChatServer;
test.beforeEach(async () => {
  chat = await startFakeChatServer();
});
test.afterEach(async () => {
  await chat.close();
});

// Every reply the page gets from the back end, to make sure the key is never among them.
function recordReplies(page: Page): string[] {
  const replies: string[] = [];
  page.on("response", async (response) => {
    if (!response.url().includes("/__bridge/")) return;
    replies.push(await response.text().catch(() => ""));
  });
  return replies;
}

async function expectKeyNowhere(page: Page, replies: string[]) {
  expect(await page.content()).not.toContain(KEY);
  const stored = await page.evaluate(() => Object.values(localStorage).join("\n"));
  expect(stored).not.toContain(KEY);
  expect(replies.join("\n")).not.toContain(KEY);
  expect(
    await page.locator("input").evaluateAll((inputs) => inputs.map((input) => (input as HTMLInputElement).value)),
  ).not.toContain(KEY);
}

async function openApp(page: Page) {
  await page.goto("/");
  await expect(page.locator(".ProseMirror")).toContainText("今天天气很好。");
}

async function storeSettings(host: TestHost, timeoutMs = 60000) {
  const saved = await host.invokeHost("save_ai_config", {
    config: { enabled: true, provider: "custom", baseUrl: chat.baseUrl, apiKey: KEY, model: "fake-model-1", timeoutMs },
  });
  expect(saved).toEqual({ ok: null });
}

const aiBar = (page: Page) => page.getByRole("toolbar", { name: "AI 快捷操作" });

test("configure the service, test the connection, polish a selection and apply it in place", async ({ page }) => {
  const replies = recordReplies(page);
  await openApp(page);

  await page.getByRole("button", { name: "设置" }).click();
  const settings = page.getByRole("dialog", { name: "设置" });
  await settings.getByLabel("启用 AI 功能").check();
  await settings.getByLabel("服务商").selectOption("自定义");
  await settings.getByLabel("API Base URL").fill(chat.baseUrl);
  await settings.getByLabel("模型").fill("fake-model-1");
  await settings.getByLabel("API Key").fill(KEY);
  await settings.getByLabel("超时").fill("30");
  await settings.getByRole("button", { name: "测试连接" }).click();
  await expect(settings.getByRole("status")).toHaveText(/^连接成功 · fake-model-1 · \d+ ms$/);
  await expect(settings.getByText("已保存：sk-e…cdef")).toBeVisible();
  await expect(settings.getByLabel("API Key")).toHaveValue("");
  expect(chat.requests.at(-1)?.authorization).toBe(`Bearer ${KEY}`);
  await settings.getByRole("button", { name: "保存" }).click();
  await expect(settings).toBeHidden();

  chat.reply = () => completion("今天阳光明媚。");
  await page.locator(".ProseMirror p", { hasText: "今天天气很好。" }).click({ clickCount: 3 });
  await expect(aiBar(page)).toContainText("已选 7 字");
  await aiBar(page).getByRole("button", { name: "润色" }).click();

  const result = page.getByRole("dialog", { name: "AI 润色结果" });
  await expect(result.getByRole("textbox")).toHaveValue("今天阳光明媚。");
  await expect(result).toContainText("模型：fake-model-1");
  const sent = chat.requests.at(-1)!.body.messages.at(-1)!.content;
  expect(sent).toContain("请处理以下选区：\n今天天气很好。");
  await result.getByRole("button", { name: "应用到笔记" }).click();
  await expect(result).toBeHidden();

  const editor = page.locator(".ProseMirror");
  await expect(editor.locator("p")).toHaveText(["今天阳光明媚。", "第二段保持不变。"]);
  await expect(editor.locator("h1")).toHaveText("游记");
  await expectKeyNowhere(page, replies);
});

test("summarise the whole note in place, and from the tree into a summary note", async ({ page, host }) => {
  await storeSettings(host);
  const replies = recordReplies(page);
  await openApp(page);

  chat.reply = () => completion("- 天气很好");
  await aiBar(page).getByRole("button", { name: "摘要" }).click();
  const inPlace = page.getByRole("dialog", { name: "AI 摘要结果" });
  await inPlace.getByRole("button", { name: "应用到笔记" }).click();
  const editor = page.locator(".ProseMirror");
  await expect(editor.locator("h2")).toHaveText("摘要");
  await expect(editor.locator("hr")).toHaveCount(1);
  await expect(editor.locator("li")).toHaveText("天气很好");
  // The whole note went out, without a selection part.
  expect(chat.requests.at(-1)!.body.messages.at(-1)!.content).toBe(NOTE.trim());

  chat.reply = () => completion("- 要点一\n- 要点二");
  await page.getByText("游记", { exact: true }).first().click({ button: "right" });
  await page.getByRole("menuitem", { name: "AI 生成摘要" }).click();
  const fromTree = page.getByRole("dialog", { name: "AI 摘要结果" });
  await expect(fromTree.getByRole("textbox")).toHaveValue("- 要点一\n- 要点二");
  await fromTree.getByRole("button", { name: "创建摘要笔记" }).click();

  await expect(editor.locator("li")).toHaveText(["要点一", "要点二"]);
  await expect(page.getByText("游记-摘要", { exact: true })).toBeVisible();
  expect(readFileSync(path.join(vaultDir(host), "游记-摘要.md"), "utf8")).toBe("- 要点一\n- 要点二");
  await expectKeyNowhere(page, replies);
});

test("a rejected key and a service that does not answer show the exact messages", async ({ page, host }) => {
  test.setTimeout(60_000);
  // The back end's floor, below what the settings page offers, keeps the wait short.
  await storeSettings(host, 5000);
  await openApp(page);

  chat.reply = () => ({
    status: 401,
    body: { error: { message: "Incorrect API key provided", type: "invalid_request_error" } },
  });
  await aiBar(page).getByRole("button", { name: "润色" }).click();
  const failure = page.getByRole("dialog", { name: "AI 请求失败" });
  await expect(failure).toContainText("HTTP 401: Incorrect API key provided");
  await failure.getByRole("button", { name: "知道了" }).click();

  chat.reply = () => "hang";
  await aiBar(page).getByRole("button", { name: "翻译" }).click();
  await expect(page.getByRole("status")).toHaveText("AI 翻译处理中…");
  await expect(failure).toContainText("请求超时，请检查网络或增大 timeoutMs", { timeout: 20_000 });
  await expect(page.locator(".ProseMirror p").first()).toHaveText("今天天气很好。");

  chat.reply = () => ({ status: 401, body: { error: { message: "Incorrect API key provided" } } });
  await failure.getByRole("button", { name: "知道了" }).click();
  await page.getByRole("button", { name: "设置" }).click();
  const settings = page.getByRole("dialog", { name: "设置" });
  // The section fills its fields once the stored settings are read; type after that.
  await expect(settings.getByLabel("模型")).toHaveValue("fake-model-1");
  await settings.getByLabel("超时").fill("10");
  await settings.getByRole("button", { name: "测试连接" }).click();
  await expect(settings.getByRole("alert")).toHaveText("HTTP 401: Incorrect API key provided");
});

test("organise dropped files with the assistant: a new note from its reply, then a service that does not answer", async ({
  page,
  host,
}) => {
  test.setTimeout(60_000);
  await storeSettings(host, 5000);
  await openApp(page);
  await host.waitForListener("window://drag-drop");
  const outside = path.join(host.home, "outside");
  mkdirSync(outside);
  const drop = async (name: string, bytes: Uint8Array) => {
    const file = path.join(outside, name);
    writeFileSync(file, bytes);
    await host.drop([file]);
    const dialog = page.getByRole("dialog", { name: "整理并导入为笔记" });
    await expect(dialog).toContainText(`即将处理「${name.replace(/\.[^.]+$/, "")}」`);
    await expect(dialog).toContainText("自动归纳标题、段落与表格结构，适合格式不固定的文档");
    await dialog.getByRole("button", { name: /AI 智能整理/ }).click();
    await expect(dialog).toBeHidden();
  };
  const banner = page.locator(".editor-status-banner");

  chat.reply = () => completion("\n## 会议要点\n\n- 预算通过\n- 下周复盘\n\n");
  await drop("会议记录.docx", await docxOf(["周一例会", "预算通过，下周复盘。"]));
  await expect(banner).toHaveText(/^已成功导入「会议记录.md」/);
  // The reply, trimmed, is the whole note; the request carried the document and the fixed instruction.
  expect(readFileSync(path.join(vaultDir(host), "会议记录.md"), "utf8")).toBe("## 会议要点\n\n- 预算通过\n- 下周复盘");
  const messages = chat.requests.at(-1)!.body.messages;
  expect(messages.at(-1)!.content).toBe("周一例会\n\n预算通过，下周复盘。");
  expect(messages[0].content).toContain(
    "将以下文本整理为结构清晰、可直接阅读的 Markdown 笔记。表格请转为 Markdown 表格；使用合适的标题层级、列表与分段，保留关键信息，只输出 Markdown 正文。",
  );
  await expect(page.locator(".ProseMirror h2")).toHaveText("会议要点");
  await expect(page.locator(".file-tree-file-base").getByText("会议记录", { exact: true })).toBeVisible();

  chat.reply = () => "hang";
  await drop("杂记.txt", new TextEncoder().encode("零散的想法"));
  await expect(page.getByRole("status")).toHaveText("AI 正在整理文档，可能需要数十秒…");
  await expect(banner).toHaveText(/^导入失败：请求超时，请检查网络或增大 timeoutMs/, { timeout: 20_000 });
  await expect(page.locator(".sidebar-error")).toHaveText("请求超时，请检查网络或增大 timeoutMs");
  expect(existsSync(path.join(vaultDir(host), "杂记.md"))).toBe(false);
  await expect(page.locator(".ProseMirror h2")).toHaveText("会议要点");
});

for (const [label, damaged, reason] of [
  [
    "a value of the wrong kind",
    '{"enabled": true, "model": null}',
    "解析 AI 配置失败: `model`: invalid type: null, expected a string",
  ],
  [
    "a file truncated to nothing",
    "",
    "解析 AI 配置失败: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal",
  ],
]) {
  test(`a settings file that cannot be read (${label}) is left as it is and keeps the typed key`, async ({
    page,
    host,
  }) => {
    const folder = path.join(host.home, ".config", "com.velmora.inkforge");
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, "ai-config.json"), damaged);
    await openApp(page);
    await page.getByRole("button", { name: "设置" }).click();
    const settings = page.getByRole("dialog", { name: "设置" });
    await settings.getByLabel("启用 AI 功能").check();
    await settings.getByLabel("服务商").selectOption("自定义");
    await settings.getByLabel("API Base URL").fill(chat.baseUrl);
    await settings.getByLabel("模型").fill("fake-model-1");
    await settings.getByLabel("API Key").fill(KEY);
    // The load failed and showed nothing; the save reads the file as the load did.
    await expect(settings.getByRole("alert")).toHaveCount(0);

    // 保存 refuses with the reason and keeps the dialog, and the key typed in it.
    await settings.getByRole("button", { name: "保存", exact: true }).click();
    await expect(settings.locator(".settings-form > .settings-test-result.error")).toHaveText(reason);
    await expect(settings.getByLabel("API Key")).toHaveValue(KEY);
    await expect(settings.getByRole("button", { name: "保存为新的设置文件" })).toHaveCount(0);
    expect(readFileSync(path.join(folder, "ai-config.json"), "utf8")).toBe(damaged);
    expect(readdirSync(folder).filter((name) => name.startsWith("ai-config"))).toEqual(["ai-config.json"]);
    expect(await host.invokeHost("load_ai_config")).toEqual({ err: reason });

    // Removed outside the program, the file reads as the defaults again and the same values save.
    rmSync(path.join(folder, "ai-config.json"));
    await settings.getByRole("button", { name: "保存", exact: true }).click();
    await expect(settings).toBeHidden();
    const loaded = await host.invokeHost("load_ai_config");
    expect(loaded).toEqual({ ok: expect.objectContaining({ hasApiKey: true, model: "fake-model-1" }) });
  });
}

import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, hostBinary, test } from "./helpers";

// The main road through the controller against the test host: a first start, typing and
// saving, autosave, quick open, the vault switch and a file handed over from outside.

const screenshotDir = path.join(path.dirname(hostBinary), "page-screenshots");
const defaultVault = (home: string) => path.join(home, "Documents", "Scrivlet");
const editor = (page: Page) => page.locator(".prose-editor");
const status = (page: Page) => page.locator(".toolbar-status");

// How many pixels of two screenshots differ by more than `levels` in a channel.
async function pixelsApart(page: Page, a: Buffer, b: Buffer, levels: number): Promise<number> {
  return page.evaluate(
    async ([first, second, most]) => {
      const pixels = async (base64: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${base64}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d")!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [x, y] = [await pixels(first), await pixels(second)];
      if (x.length !== y.length) return -1;
      let apart = 0;
      for (let i = 0; i < x.length; i += 4) if ([0, 1, 2].some((k) => Math.abs(x[i + k] - y[i + k]) > most)) apart++;
      return apart;
    },
    [a.toString("base64"), b.toString("base64"), levels] as const,
  );
}

// The configuration of a start that opens the default vault's note `name` again.
function lastOpened(home: string, name: string) {
  const vault = defaultVault(home);
  const configDir = path.join(home, ".config", "com.velmora.inkforge");
  mkdirSync(configDir, { recursive: true });
  writeFileSync(
    path.join(configDir, "config.json"),
    JSON.stringify({ vault_path: vault, last_opened_file: path.join(vault, name), recent_files: [] }),
  );
}

async function typeAtEnd(page: Page, text: string) {
  await editor(page).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

test("a first start creates the default vault with inbox.md and shows it", async ({ page, host }) => {
  await page.goto("/");
  await expect(status(page)).toHaveText("inbox.md · 已全部保存");
  await expect(page.locator(".vault-path")).toHaveText("Scrivlet");
  await expect(page.locator('[data-tree-kind="file"] .file-tree-label')).toHaveText(["inbox.md"]);
  expect(existsSync(path.join(defaultVault(host.home), "inbox.md"))).toBe(true);
  const config = JSON.parse(
    readFileSync(path.join(host.home, ".config", "com.velmora.inkforge", "config.json"), "utf8"),
  );
  expect(config.vault_path).toBe(defaultVault(host.home));
  expect(config.last_opened_file).toBe(path.join(defaultVault(host.home), "inbox.md"));
  await expect(editor(page)).toHaveAttribute("contenteditable", "true");
});

test.describe("with a last opened note", () => {
  test.use({
    homeFiles: {
      "Documents/Scrivlet/周记.md": "# 周记\n\n第一周的 **要点**。\n\n- [ ] 待办\n",
      "Documents/Scrivlet/计划.md": "# 计划\n",
    },
  });

  test("the note is drawn as soon as it is read, then only the editor remains", async ({ page, host }) => {
    lastOpened(host.home, "周记.md");
    // Whether the drawing came, and how many blocks it held, seen from the page's first moment.
    await page.addInitScript(() => {
      const seen: { blocks: string | null }[] = [];
      (window as unknown as { drawings: typeof seen }).drawings = seen;
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes)
            if (node instanceof HTMLElement && node.id === "startup-preview")
              seen.push({ blocks: node.dataset.blocks ?? null });
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await expect(editor(page).locator("strong")).toHaveText("要点");
    await expect(page.locator("#startup-preview")).toHaveCount(0);
    expect(await page.evaluate(() => (window as unknown as { drawings: unknown }).drawings)).toEqual([{ blocks: "3" }]);
    // The editor takes the presses, nothing lies over it.
    await typeAtEnd(page, "又一条");
    await expect(status(page)).toHaveText("周记.md · 有未保存的更改");
  });

  test("the drawing is the window as the page then shows it: the hand-over changes no pixel", async ({
    page,
    host,
  }) => {
    lastOpened(host.home, "周记.md");
    // The rest of the page is held back: the drawing stays until it is let through.
    let letThrough = () => undefined as void;
    const held = new Promise<void>((resolve) => (letThrough = resolve));
    await page.route(/\/assets\/bootstrap-[^/]*\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.goto("/");
    await expect(page.locator("#startup-preview")).toHaveCount(1);
    await page.evaluate(() => document.fonts.ready);
    const drawn = await page.screenshot();
    letThrough();
    await expect(editor(page).locator("strong")).toHaveText("要点");
    await expect(page.locator("#startup-preview")).toHaveCount(0);
    await expect(page.locator(".btn-primary")).toBeEnabled();
    // Compared in the page itself. Chromium draws the corners of the rounded logo again once
    // shown, some levels apart: a handful of such pixels, nothing more (dimmed buttons, another
    // sidebar or toolbar would differ in thousands).
    expect(await pixelsApart(page, drawn, await page.screenshot(), 2)).toBeLessThan(50);
  });
});

test.describe("with a vault of two notes", () => {
  test.use({
    homeFiles: {
      "Documents/Scrivlet/周记.md": "# 周记\n\n第一周。\n",
      "Documents/Scrivlet/项目/计划.md": "# 计划\n",
    },
  });

  test("typing marks the note changed and Ctrl+S writes it", async ({ page, host }) => {
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await typeAtEnd(page, "第二周。");
    await expect(status(page)).toHaveText("周记.md · 有未保存的更改");
    await page.keyboard.press("Control+s");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    expect(readFileSync(path.join(defaultVault(host.home), "周记.md"), "utf8")).toContain("第一周。第二周。");
    mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: path.join(screenshotDir, "app-note-open.png") });
  });

  test("autosave writes one interval after the first change", async ({ page, host }) => {
    await page.addInitScript(() => localStorage.setItem("inkforge-preferences", '{"autoSaveIntervalMs":5000}'));
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await typeAtEnd(page, "自动");
    const file = path.join(defaultVault(host.home), "周记.md");
    expect(readFileSync(file, "utf8")).not.toContain("自动");
    await expect.poll(() => readFileSync(file, "utf8"), { timeout: 10_000 }).toContain("第一周。自动");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
  });

  test("quick open finds a note by part of its name", async ({ page }) => {
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await page.keyboard.press("Control+p");
    await page.locator(".quick-open-input").fill("计");
    await expect(page.locator(".quick-open-item")).toHaveText(["项目/计划.md"]);
    await page.locator(".quick-open-item").click();
    await expect(status(page)).toHaveText("项目/计划.md · 已全部保存");
    await expect(page.locator(".quick-open-panel")).toHaveCount(0);
  });

  test("the vault switch opens the folder the picker answers", async ({ page, host }) => {
    const other = path.join(host.home, "别处");
    mkdirSync(other);
    writeFileSync(path.join(other, "另一个.md"), "# 另一个\n");
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await typeAtEnd(page, "切换前");
    await host.queueDialog(other);
    await page.getByRole("button", { name: "更换目录" }).click();
    await expect(page.locator(".vault-path")).toHaveText("别处");
    await expect(status(page)).toHaveText("另一个.md · 已全部保存");
    expect(readFileSync(path.join(defaultVault(host.home), "周记.md"), "utf8")).toContain("切换前");
  });

  test("a Markdown file handed over from outside is imported and opened", async ({ page, host }) => {
    const outside = path.join(host.home, "外部", "来信.md");
    mkdirSync(path.dirname(outside));
    writeFileSync(outside, "# 来信\n\n你好。\n");
    await page.goto("/");
    await expect(status(page)).toHaveText("周记.md · 已全部保存");
    await host.waitForListener("open-file");
    await host.emit("open-file", [outside]);
    await expect(status(page)).toHaveText("来信.md · 已全部保存");
    await expect(editor(page)).toContainText("你好。");
    expect(readFileSync(path.join(defaultVault(host.home), "来信.md"), "utf8")).toBe("# 来信\n\n你好。\n");
  });
});

test.describe("with a long note", () => {
  const long = `# 长文\n\n${"一段很长的文字。".repeat(3000)}\n`;
  test.use({ homeFiles: { "Documents/Scrivlet/长文.md": long } });

  test("hiding the window right after typing writes what was typed", async ({ page, host }) => {
    await page.goto("/");
    await expect(status(page)).toHaveText("长文.md · 已全部保存", { timeout: 15_000 });
    await host.waitForListener("app://window-hide");
    await typeAtEnd(page, "最后一句");
    await host.emit("app://window-hide");
    const file = path.join(defaultVault(host.home), "长文.md");
    await expect.poll(() => readFileSync(file, "utf8"), { timeout: 10_000 }).toContain("最后一句");
  });
});

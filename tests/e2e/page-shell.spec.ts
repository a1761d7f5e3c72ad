import { mkdirSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, hostBinary, test } from "./helpers";

// The page shell as a user first meets it: stored theme, layout, tokens and fonts, all from
// the packed bundle on the test host.

const screenshotDir = path.join(path.dirname(hostBinary), "page-screenshots");

async function openShell(page: Page) {
  await page.goto("/");
  await expect(page.locator(".app-shell")).toBeVisible();
}

async function setStored(page: Page, key: string, value: string) {
  await page.evaluate(([k, v]) => localStorage.setItem(k, v), [key, value]);
}

test("boots with the stored theme, the title and the empty shell", async ({ page }) => {
  await openShell(page);
  await expect(page).toHaveTitle("Scrivlet · Inkforge");
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");

  await setStored(page, "inkforge-theme", "light");
  // Record the theme and the shell's texts when the first shell element appears: the
  // start-up's reads may already be answered, and the note then follows at once.
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (!document.querySelector(".app-shell")) return;
      (window as unknown as { firstFrame?: string[] }).firstFrame = [
        document.documentElement.dataset.theme ?? "",
        document.querySelector(".toolbar-status")?.textContent ?? "",
        document.querySelector(".editor-loading")?.textContent ?? "",
      ];
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
  });
  await page.reload();
  await expect(page.locator(".app-shell")).toBeVisible();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
  expect(await page.evaluate(() => (window as unknown as { firstFrame?: string[] }).firstFrame)).toEqual([
    "light",
    "尚未打开笔记",
    "正在加载笔记…",
  ]);
});

test("the resize handle keeps the sidebar within 200 and 480 and the width survives a reload", async ({ page }) => {
  await page.setViewportSize({ width: 1200, height: 800 });
  await openShell(page);
  const pane = page.locator(".sidebar-pane");
  const handle = page.getByRole("separator", { name: "调整侧边栏宽度" });
  const paneWidth = async () => Math.round((await pane.boundingBox())!.width);
  expect(await paneWidth()).toBe(260);

  const drag = async (toX: number) => {
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(toX, box.y + 100, { steps: 8 });
    await page.mouse.up();
  };

  for (const [toX, expected] of [
    [20, 200],
    [900, 480],
  ] as const) {
    await drag(toX);
    await expect(handle).toHaveAttribute("aria-valuenow", String(expected));
    expect(await paneWidth()).toBe(expected);
    expect(await page.evaluate(() => localStorage.getItem("inkforge-sidebar-width"))).toBe(String(expected));
    await expect(page.locator("body")).not.toHaveClass(/sidebar-resizing/);
    await page.reload();
    await expect(handle).toHaveAttribute("aria-valuenow", String(expected));
    expect(await paneWidth()).toBe(expected);
  }
});

const tokens: Record<string, [dark: string, light: string]> = {
  "--brand": ["#f99b0a", "#f99b0a"],
  "--brand-bright": ["#ffbe0d", "#e08800"],
  "--brand-warm": ["#f7ad4e", "#f7ad4e"],
  "--brand-pressed": ["#d98108", "#c87800"],
  "--brand-soft": ["rgba(249, 155, 10, .14)", "rgba(249, 155, 10, .12)"],
  "--brand-muted": ["rgba(249, 155, 10, .32)", "rgba(249, 155, 10, .28)"],
  "--canvas": ["#0a0a0c", "#ffffff"],
  "--surface-1": ["#121316", "#f7f6f3"],
  "--surface-2": ["#18191c", "#ffffff"],
  "--surface-3": ["#1e1f23", "#ffffff"],
  "--surface-4": ["#2a2b30", "#efefed"],
  "--hairline": ["#2e3036", "#e5e3df"],
  "--hairline-soft": ["rgba(255, 255, 255, .06)", "rgba(55, 53, 47, .08)"],
  "--ink": ["#f0f1f3", "#37352f"],
  "--body": ["#b4b8be", "#787671"],
  "--muted": ["#7a8088", "#b4b0a8"],
  "--on-brand": ["#0a0a0c", "#0a0a0c"],
  "--link": ["#57c1ff", "#0075de"],
  "--error": ["#ff6161", "#e03131"],
  "--code-bg": ["#1a1c22", "#f6f5f4"],
  "--code-inline-border": ["rgba(255, 255, 255, .06)", "rgba(55, 53, 47, .1)"],
  "--mermaid-preview-bg": ["rgba(255, 255, 255, .03)", "#fafaf9"],
  "--shadow-save-dot": ["#2a2b30", "#ffffff"],
  "--overlay": ["rgba(0, 0, 0, .55)", "rgba(26, 26, 26, .35)"],
  "--border": ["#2e3036", "#e5e3df"],
  "--text-primary": ["#f0f1f3", "#37352f"],
  "--text-muted": ["#7a8088", "#b4b0a8"],
};

const shapes: Record<string, string> = {
  "--radius-xs": "4px",
  "--radius-sm": "6px",
  "--radius-md": "8px",
  "--radius-lg": "10px",
  "--radius-xl": "12px",
  "--font-ui":
    '"Inter", "Noto Sans CJK SC", "Segoe UI", "PingFang SC", "Microsoft YaHei", "Noto Sans SC", "WenQuanYi Micro Hei", sans-serif',
  "--font-mono": '"JetBrains Mono", "Noto Sans Mono CJK SC", "Cascadia Code", Consolas, monospace',
};

for (const [index, theme] of (["dark", "light"] as const).entries()) {
  test(`the ${theme} theme's tokens read back from computed styles`, async ({ page }) => {
    await openShell(page);
    await setStored(page, "inkforge-theme", theme);
    await page.reload();
    await expect(page.locator("html")).toHaveAttribute("data-theme", theme);

    // Colours are compared as the browser resolves them, so that "#fff" and "#ffffff" agree.
    const read = await page.evaluate(
      ({ colours, shapeNames }) => {
        const probe = document.createElement("div");
        document.body.append(probe);
        const resolve = (value: string) => {
          probe.style.backgroundColor = "";
          probe.style.backgroundColor = value;
          return getComputedStyle(probe).backgroundColor;
        };
        const root = getComputedStyle(document.documentElement);
        const result = {
          colours: Object.fromEntries(
            Object.entries(colours).map(([name, expected]) => [
              name,
              { actual: resolve(`var(${name})`), expected: resolve(expected) },
            ]),
          ),
          shapes: Object.fromEntries(shapeNames.map((name) => [name, root.getPropertyValue(name).trim()])),
          colorScheme: root.colorScheme,
        };
        probe.remove();
        return result;
      },
      {
        colours: Object.fromEntries(Object.entries(tokens).map(([name, values]) => [name, values[index]])),
        shapeNames: Object.keys(shapes),
      },
    );
    for (const [name, { actual, expected }] of Object.entries(read.colours)) {
      expect(actual, name).toBe(expected);
    }
    expect(read.shapes).toEqual(shapes);
    expect(read.colorScheme).toBe(theme);

    mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: path.join(screenshotDir, `shell-${theme}.png`) });
    await page.getByRole("button", { name: "设置" }).click();
    await expect(page.getByRole("dialog", { name: "设置" })).toBeVisible();
    await page.screenshot({ path: path.join(screenshotDir, `settings-${theme}.png`) });
  });
}

test("no request leaves 127.0.0.1; the fonts come from the bundle", async ({ page, host }) => {
  const requested: string[] = [];
  page.on("request", (request) => requested.push(request.url()));
  await openShell(page);
  const faces = await page.evaluate(async () => {
    await Promise.all([
      document.fonts.load('400 16px "Inter"'),
      document.fonts.load('700 16px "Inter"'),
      document.fonts.load('500 16px "JetBrains Mono"'),
    ]);
    return [...document.fonts]
      .filter((face) => face.status === "loaded")
      .map((face) => `${face.family} ${face.weight}`);
  });
  expect(faces.map((face) => face.replace(/"/g, ""))).toEqual(
    expect.arrayContaining(["Inter 400", "Inter 700", "JetBrains Mono 500"]),
  );
  const fonts = requested.filter((url) => url.endsWith(".woff2"));
  expect(fonts.length).toBeGreaterThanOrEqual(3);
  for (const url of requested) expect(new URL(url).hostname, url).toBe("127.0.0.1");
  expect(fonts.every((url) => new URL(url).pathname.startsWith("/assets/"))).toBe(true);
  expect(host.blockedRequests).toEqual([]);
});

test("the tray's quit ends the program through the page", async ({ page, host }) => {
  // Without the page nobody answers the event, and the program keeps running.
  await host.emit("app://prepare-exit");
  expect((await host.state()).window).toBeDefined();

  await openShell(page);
  await expect.poll(async () => (await host.state()).eventClients).toBe(1);
  // Sent until the host is gone: the page may still be subscribing when the first one arrives.
  await expect
    .poll(async () => {
      try {
        await host.emit("app://prepare-exit");
        return "running";
      } catch {
        return "ended";
      }
    })
    .toBe("ended");
});

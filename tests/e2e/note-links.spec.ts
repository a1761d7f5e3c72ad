import { readFileSync } from "node:fs";
import path from "node:path";
import { expect, test } from "./helpers";

// Links of every scheme in a note: the file keeps each as written, and a click in the editor
// hands only an address the opener allows to the system; javascript:, vbscript: and data:
// never run or navigate.

const VAULT = "Documents/Scrivlet";
const links = [
  "[web](https://example.com/docs)",
  "[repo](ssh://git@example.com/x.git)",
  "[hosts](file:///etc/hosts)",
  "[run](javascript:window.__ran=1)",
  "[vb](vbscript:msgbox\\(1\\))",
  "[page](data:text/html,<b>x</b>)",
  "<irc://foo.bar:2233/baz>",
];
const note = `# 链接\n\n${links.join("\n\n")}\n\nsee [](https://example.com/empty) here\n`;

test.use({ homeFiles: { [`${VAULT}/链接.md`]: note } });

test("a note's links keep their addresses and only allowed ones are opened on a click", async ({ page, host }) => {
  const dialogs: string[] = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  await page.goto("/");
  await expect(page.locator(".toolbar-status")).toHaveText(/^链接\.md · /);
  const editor = page.locator(".prose-editor");
  await expect(editor.locator("a")).toHaveCount(links.length);
  const before = page.url();

  // Only the web address is an href the engine could follow.
  const hrefs = await editor.locator("a").evaluateAll((all) => all.map((a) => a.getAttribute("href")));
  expect(hrefs).toEqual(["https://example.com/docs", null, null, null, null, null, null]);

  for (const text of ["web", "repo", "hosts", "run", "vb", "page", "irc://foo.bar:2233/baz"]) {
    const link = editor.locator("a", { hasText: text });
    await link.click();
    await link.click({ modifiers: ["Control"] });
  }
  await expect.poll(() => host.openedUrls()).toEqual(["https://example.com/docs", "https://example.com/docs"]);
  expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
  expect(dialogs).toEqual([]);
  expect(page.url()).toBe(before);
  expect(page.context().pages()).toHaveLength(1);

  // Saved, the note holds every link as it was written.
  await editor.locator("h1").click();
  await page.keyboard.press("End");
  await page.keyboard.type("!");
  await page.keyboard.press("Control+s");
  await expect(page.locator(".toolbar-status")).toHaveText("链接.md · 已全部保存");
  const saved = readFileSync(path.join(host.home, VAULT, "链接.md"), "utf8");
  for (const link of links) expect(saved).toContain(link.replace("<b>x</b>", "%3Cb%3Ex%3C/b%3E"));
  expect(saved).toContain("see [](https://example.com/empty) here");
});

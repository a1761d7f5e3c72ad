import { test } from "./helpers";
test("debug", async ({ page }) => {
  await page.goto("/");
  await page.waitForTimeout(2500);
  console.log(await page.evaluate(async () => {
    const t = (p: Promise<string>) => Promise.race([p, new Promise<string>((r) => setTimeout(() => r("timeout"), 1500))]);
    const a = await t(fetch("/favicon.svg").then((x) => "small " + x.status));
    const b = await t(fetch("/assets/bootstrap-DSHer5lR.js?y").then((x) => x.text()).then((s) => "big " + s.length));
    return [a, b].join("; ");
  }));
});

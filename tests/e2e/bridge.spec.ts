import { realpathSync } from "node:fs";
import path from "node:path";
import { expect, test } from "./helpers";

// The page reaches the back end only through its own bridge module and exposes nothing for
// tests. So these tests drive the page the way a user does and watch the host: a link click
// goes through the page's link opener and bridge to the host's opener service, and comes back
// as the resolved call, after which the page's event stream is connected.

test("the packed page loads from the test host with working module scripts", async ({ page, host }) => {
  const failed: string[] = [];
  page.on("response", (response) => {
    if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`);
  });
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));

  await page.goto("/");
  await expect(page).toHaveTitle("Scrivlet · Inkforge");
  // Only a running module script fills the root element.
  await expect(page.locator("#root > *").first()).toBeVisible();
  expect(failed).toEqual([]);
  expect(errors).toEqual([]);

  const logo = await page.request.get("/app-logo.png");
  expect(logo.headers()["content-type"]).toBe("image/png");
  const fallback = await page.request.get("/no/such/page");
  expect(fallback.headers()["content-type"]).toBe("text/html");
  expect(await fallback.text()).toContain('<div id="root">');
  expect(host.stderr()).toBe("");
});

const links = [
  { name: "https link with target _blank", href: "https://example.com/docs", target: "_blank", ctrl: false },
  { name: "mailto link clicked with Ctrl", href: "mailto:someone@example.com", target: null, ctrl: true },
];

for (const link of links) {
  test(`a click on a ${link.name} round-trips through the page's bridge`, async ({ page, host }) => {
    await page.goto("/");
    await expect(page.locator("#root > *").first()).toBeVisible();
    const before = page.url();

    await page.evaluate(({ href, target }) => {
      const a = document.createElement("a");
      a.id = "ikf-test-link";
      a.href = href;
      a.textContent = "link";
      if (target) a.target = target;
      document.body.append(a);
    }, link);
    await page.click("#ikf-test-link", { modifiers: link.ctrl ? ["Control"] : [] });

    await expect.poll(() => host.openedUrls()).toEqual([link.href]);
    // The bridge's first call also opened the page's event stream.
    await expect.poll(async () => (await host.state()).eventClients).toBe(1);
    expect(page.url()).toBe(before);
    expect(page.context().pages()).toHaveLength(1);
    expect(host.blockedRequests.filter((url) => url.includes("example.com"))).toEqual([]);
  });
}

test("the page answers the tray's quit through its own bridge and the host ends with 0", async ({ page, host }) => {
  await page.goto("/");
  // The page subscribes to its lifecycle events at boot; the first call opens the stream.
  await host.waitForEventStream();
  await host.waitForListener("app://prepare-exit");
  // The host records a subscription just before its reply reaches the page, so the event is
  // sent again until the page acts on it; the first exit_app ends the host.
  let code: number | null | undefined;
  void host.exited().then((c) => (code = c));
  await expect
    .poll(async () => {
      if (code === undefined) await host.emit("app://prepare-exit").catch(() => undefined);
      return code;
    })
    .toBe(0);
});

test("the bridge protocol answers commands and refuses what is not granted", async ({ host }) => {
  const cases: Array<{ cmd: string; args?: Record<string, unknown>; reply: unknown }> = [
    { cmd: "take_opened_files", reply: { ok: [] } },
    { cmd: "no_such_command", reply: { err: "command no_such_command not found" } },
    { cmd: "service:event.listen", args: { event: "open-file" }, reply: { ok: 1 } },
    // The desktop shell's own services answer: its refusals and argument rules.
    {
      cmd: "service:window.minimize",
      reply: { err: "operation service:window.minimize is not allowed" },
    },
    {
      cmd: "service:opener.open_url",
      args: { url: "file:///etc/passwd" },
      reply: { err: "url file:///etc/passwd is not allowed by the opener's scope" },
    },
    {
      cmd: "service:event.listen",
      args: {},
      reply: {
        err: "invalid argument `event` of command service:event.listen: missing required key",
      },
    },
    {
      cmd: "service:dialog.open",
      args: { options: { directory: "yes" } },
      reply: {
        err: "invalid dialog option `directory`: invalid type: string, expected a boolean",
      },
    },
    { cmd: "service:dialog.open", args: { options: {} }, reply: { ok: null } },
  ];
  for (const c of cases) {
    expect(await host.invokeHost(c.cmd, c.args), c.cmd).toEqual(c.reply);
  }

  await host.queueDialog("/tmp/chosen.md");
  expect(await host.invokeHost("service:dialog.open", { options: {} })).toEqual({
    ok: "/tmp/chosen.md",
  });

  const foreign = await fetch(`${host.baseURL}/__bridge/invoke`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Origin: "http://evil.example" },
    body: JSON.stringify({ cmd: "take_opened_files", args: {} }),
  });
  expect(foreign.status).toBe(403);
  expect(await foreign.json()).toEqual({ err: "calls from http://evil.example are not allowed" });
});

test("arguments nested past the limit are refused and the host keeps answering", async ({ host }) => {
  for (const depth of [600, 105000]) {
    const body = `{"cmd":"no_such_command","args":{"a":${"[".repeat(depth)}${"]".repeat(depth)}}}`;
    const deep = await fetch(`${host.baseURL}/__bridge/invoke`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body,
    });
    expect(deep.status, `depth ${depth}`).toBe(400);
    expect(await deep.json()).toEqual({ err: "nesting deeper than 512 levels" });
  }
  expect(await host.invokeHost("take_opened_files")).toEqual({ ok: [] });
});

test.describe("with a Markdown file named at launch", () => {
  test.use({
    homeFiles: { "notes/launch.md": "# launch\n" },
    hostArgs: ["~/notes/launch.md", "~/notes/missing.txt"],
  });

  test("the host hands it to the first take_opened_files, once", async ({ host }) => {
    const expected = realpathSync(path.join(host.home, "notes/launch.md"));
    expect(await host.invokeHost("take_opened_files")).toEqual({ ok: [expected] });
    expect(await host.invokeHost("take_opened_files")).toEqual({ ok: [] });
  });
});

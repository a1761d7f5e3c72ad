import { defineConfig } from "@playwright/test";

// Browser tests of the built page served by the test host (tests/e2e/helpers.ts starts one
// host per test). Debian's Chromium is used as installed; no browser is downloaded.
export default defineConfig({
  testDir: "tests/e2e",
  forbidOnly: !!process.env.CI,
  workers: 2,
  reporter: "list",
  // Several tests load the page more than once; a busy machine takes seconds a load.
  timeout: 60_000,
  use: {
    browserName: "chromium",
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});

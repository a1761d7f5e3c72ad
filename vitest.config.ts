import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  // The page bundle takes mammoth's browser build (it reads array buffers); so do the tests.
  resolve: { alias: [{ find: /^mammoth$/, replacement: "mammoth/mammoth.browser.js" }] },
  test: {
    include: ["ui/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["ui/testing/setup.ts"],
    css: false,
  },
});

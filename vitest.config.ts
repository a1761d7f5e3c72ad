import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    include: ["ui/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["ui/testing/setup.ts"],
    css: false,
  },
});

import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is packed into the executable, so the build must be self-contained: no source
// maps, every asset a file of its own (the packer decides how to store it).
export default defineConfig({
  root: "ui",
  publicDir: "public",
  base: "/",
  plugins: [react()],
  build: {
    outDir: process.env.INKFORGE_PAGE_OUT ?? "../build/page",
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
});

import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The mathematics extension imports KaTeX for its own node views, which the editor replaces
// with views that load KaTeX on first use: its import gets an empty module, so KaTeX stays
// out of the page's initial script.
const UNUSED_KATEX = "\0unused-katex";
const katexOnFirstUse: Plugin = {
  name: "katex-on-first-use",
  enforce: "pre",
  resolveId(source, importer) {
    if (source === "katex" && importer?.includes("/@tiptap/extension-mathematics/")) return UNUSED_KATEX;
    return null;
  },
  load(id) {
    return id === UNUSED_KATEX ? "export default {};" : null;
  },
};

// The page is packed into the executable, so the build must be self-contained: no source
// maps, every asset a file of its own (the packer decides how to store it).
export default defineConfig({
  root: "ui",
  publicDir: "public",
  base: "/",
  plugins: [react(), katexOnFirstUse],
  build: {
    outDir: process.env.INKFORGE_PAGE_OUT ?? "../build/page",
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
});

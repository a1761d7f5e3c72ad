import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The entry module only sends the start-up's first requests, draws the last note from their
// answers and then imports the rest of the page. The page's head names that rest and its
// styles, so that they are fetched together with the entry, not after it has run: as
// preloads, not module scripts, which would run right after the entry, before the drawing.
function preloadEntryImports(): Plugin {
  return {
    name: "inkforge-preload-entry-imports",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const bundle = context.bundle;
        if (!bundle) return [];
        const entry = Object.values(bundle).find((item) => item.type === "chunk" && item.isEntry);
        if (!entry || entry.type !== "chunk") return [];
        // Each part the entry imports and the parts those import, once each.
        const parts = entry.dynamicImports.flatMap((file) => {
          const chunk = bundle[file];
          return chunk?.type === "chunk" ? [...chunk.imports.filter((name) => name !== entry.fileName), file] : [];
        });
        return [...new Set(parts)].flatMap((file) => {
          const chunk = bundle[file];
          if (!chunk || chunk.type !== "chunk") return [];
          const styles = [...(chunk.viteMetadata?.importedCss ?? [])].map((href) => ({
            tag: "link",
            attrs: { rel: "stylesheet", crossorigin: true, href: `/${href}` },
            injectTo: "head" as const,
          }));
          return [
            {
              tag: "link",
              attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` },
              injectTo: "head" as const,
            },
            ...styles,
          ];
        });
      },
    },
  };
}

// The faces a note's first screen is drawn in (the interface's weights, its italic, the code
// face of the toolbar's path), fetched with the page itself: asked for only once the drawing
// of the last note is styled, they came in after its first frame, and the text then moved as
// they replaced the stand-in faces.
const FIRST_SCREEN_FACES =
  /^assets\/(inter-latin-(400|500|600|700)-normal|inter-latin-400-italic|jetbrains-mono-latin-400-normal)-[\w-]+\.woff2$/;

function preloadFirstScreenFaces(): Plugin {
  return {
    name: "inkforge-preload-first-screen-faces",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const files = Object.keys(context.bundle ?? {}).filter((file) => FIRST_SCREEN_FACES.test(file));
        return files.sort().map((file) => ({
          tag: "link",
          attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `/${file}` },
          injectTo: "head" as const,
        }));
      },
    },
  };
}

// The mathematics extension imports KaTeX for node views the editor replaces; it gets the
// page's loader instead, so that KaTeX stays out of the initial script.
function deferKatexForMathematics(): Plugin {
  const loader = fileURLToPath(new URL("./ui/editor/math/katexLoader.ts", import.meta.url));
  return {
    name: "inkforge-defer-katex",
    enforce: "pre",
    resolveId(source, importer) {
      if (source === "katex" && importer?.includes("@tiptap/extension-mathematics")) return loader;
      return null;
    },
  };
}

// The page is packed into the executable, so the build must be self-contained: no source
// maps, every asset a file of its own (the packer decides how to store it).
export default defineConfig({
  root: "ui",
  publicDir: "public",
  base: "/",
  plugins: [react(), preloadEntryImports(), preloadFirstScreenFaces(), deferKatexForMathematics()],
  build: {
    outDir: process.env.INKFORGE_PAGE_OUT ?? "../build/page",
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // The engine keeps each script's source for as long as the page lives, in one byte a
    // character only when every character fits in one: a few Chinese strings made it keep
    // the whole main script at two bytes a character.
    rolldownOptions: { output: { charset: "ascii" } },
  },
});

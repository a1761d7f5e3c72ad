// The page's folders keep their roles: only ui/native talks to the native side and it
// depends on no other folder; test doubles live in ui/testing, never beside product code.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = path.resolve(__dirname, "..");

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx)$/.test(entry.name) ? [full] : [];
  });
}

const files = sourceFiles(uiRoot).map((file) => ({
  file: path.relative(uiRoot, file),
  text: readFileSync(file, "utf8"),
}));
const isTest = (file: string) => /\.test\.tsx?$/.test(file) || file.startsWith("testing/");

function relativeImports(text: string): string[] {
  return [...text.matchAll(/(?:from|import)\s*\(?\s*["'](\.{1,2}\/[^"']+)["']/g)].map((m) => m[1]);
}

describe("page folders", () => {
  it("ui/native imports nothing from the other folders", () => {
    const leaks = files
      .filter(({ file }) => file.startsWith("native/") && !isTest(file))
      .flatMap(({ file, text }) =>
        relativeImports(text)
          .filter((spec) => !path.normalize(path.join(path.dirname(file), spec)).startsWith("native/"))
          .map((spec) => `${file} -> ${spec}`),
      );
    expect(leaks).toEqual([]);
  });

  it("only ui/native reaches the bridge or names the back end's events", () => {
    const outside = files
      .filter(({ file }) => !file.startsWith("native/") && !isTest(file))
      .filter(({ text }) =>
        /\binvoke\s*[<(]|["'](?:app|window):\/\/|["']open-file["']|webkit\.messageHandlers/.test(text),
      )
      .map(({ file }) => file);
    expect(outside).toEqual([]);
  });

  it("product code never imports a test double", () => {
    const doubles = files
      .filter(({ file }) => !isTest(file))
      .flatMap(({ file, text }) =>
        relativeImports(text)
          .filter((spec) => path.normalize(path.join(path.dirname(file), spec)).startsWith("testing/"))
          .map((spec) => `${file} -> ${spec}`),
      );
    expect(doubles).toEqual([]);
  });
});

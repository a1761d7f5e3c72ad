import { afterEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { getMarkdown } from "../markdown/noteMarkdown";
import { createTestEditor, destroyTestEditor } from "../testing/editorHelpers";
import {
  EXTRA_FORMULA_LOOKUPS,
  formulaTooBigNotice,
  formulaTooLongNotice,
  MAX_TYPESET_CHARS,
  SHOWN_SOURCE_CHARS,
} from "./mathRender";

let editor: Editor | undefined;
afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = undefined;
});

const longFormula = (length: number) => "x+".repeat(length).slice(0, length - 1) + "1";

describe("formulas too long to typeset", () => {
  it.each<[string, string, string]>([
    ["a block", `$$\n${longFormula(MAX_TYPESET_CHARS + 1)}\n$$\n`, "div[data-type=block-math]"],
    ["an inline formula", `前 $${longFormula(MAX_TYPESET_CHARS + 1)}$ 后\n`, "span[data-type=inline-math]"],
  ])("%s shows the start of its source and the notice, and the note keeps it whole", async (_label, note, css) => {
    editor = createTestEditor(note);
    const formula = editor.view.dom.querySelector(css)!;
    const latex = longFormula(MAX_TYPESET_CHARS + 1);
    expect(formula.classList.contains("math-too-long")).toBe(true);
    expect(formula.querySelector(".math-source")!.textContent).toBe(`${latex.slice(0, SHOWN_SOURCE_CHARS)}…`);
    expect(formula.querySelector(".math-notice")!.textContent).toBe(formulaTooLongNotice(latex.length));
    expect(formula.getAttribute("data-latex")).toBe(latex);
    expect(getMarkdown(editor)).toContain(latex);
    // Nothing is typeset later either.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(formula.querySelector(".katex")).toBeNull();
  });

  it("a formula at the limit is typeset", async () => {
    editor = createTestEditor(`$$\n${longFormula(MAX_TYPESET_CHARS)}\n$$\n`);
    const formula = editor.view.dom.querySelector("div[data-type=block-math]")!;
    expect(formula.classList.contains("math-too-long")).toBe(false);
    // Typesetting 10,000 characters in jsdom takes seconds on a loaded machine.
    await vi.waitFor(() => expect(formula.querySelector(".katex")).not.toBeNull(), { timeout: 30_000 });
  }, 40_000);
});

describe("KaTeX's own limits", () => {
  const typeset = async (latex: string) => {
    editor = createTestEditor(`$$\n${latex}\n$$\n`);
    const formula = editor.view.dom.querySelector("div[data-type=block-math]")!;
    await vi.waitFor(() => expect(formula.querySelector(".katex, .katex-error")).not.toBeNull(), { timeout: 20_000 });
    return formula;
  };

  it("a macro that doubles itself stops with an error", async () => {
    const formula = await typeset("\\def\\x{\\x\\x}\\x");
    expect(formula.querySelector(".katex-error")!.getAttribute("title")).toContain("Too many expansions");
  }, 30_000);

  it("a rule of a million em is drawn 50 em wide", async () => {
    const rule = (await typeset("\\rule{1000000em}{1000000em}")).querySelector<HTMLElement>(".katex-rule")!;
    expect([rule.style.borderRightWidth, rule.style.borderTopWidth]).toEqual(["50em", "50em"]);
  }, 30_000);
});

describe("what a formula may grow into", () => {
  const typeset = async (latex: string) => {
    editor = createTestEditor(`$$\n${latex}\n$$\n`);
    const formula = editor.view.dom.querySelector("div[data-type=block-math]")!;
    await vi.waitFor(() => expect(formula.querySelector(".katex, .katex-error")).not.toBeNull(), { timeout: 20_000 });
    return formula;
  };
  // A macro that repeats its argument 30 times, applied to itself: each level 30 times more.
  const bomb = (depth: number) =>
    `\\def\\a#1{${"#1".repeat(30)}}` + "\\a{".repeat(depth) + "\\frac{x}{y}" + "}".repeat(depth);

  it.each([
    ["two levels (900 fractions)", bomb(2)],
    ["three levels (27,000 fractions)", bomb(3)],
    ["five levels, 1,175 bytes", "x".repeat(1_175 - bomb(5).length) + bomb(5)],
  ])(
    "a formula bomb of %s stops with a notice, nothing of it drawn",
    async (_name, latex) => {
      const formula = await typeset(latex);
      expect(formula.querySelector(".katex-error")!.getAttribute("title")).toBe(
        `ParseError: KaTeX parse error: ${formulaTooBigNotice(latex.length + EXTRA_FORMULA_LOOKUPS)}`,
      );
      expect(formula.querySelectorAll(".mfrac").length).toBe(0);
    },
    30_000,
  );

  it("a macro repeating its argument a few times, and formulas of as many characters as may be typeset, are typeset", async () => {
    expect((await typeset(`\\def\\a#1{#1#1#1}\\a{\\a{\\frac{x}{y}}}`)).querySelectorAll(".mfrac").length).toBe(9);
    for (const latex of [
      "\\mathrm{x}+".repeat(MAX_TYPESET_CHARS / 11),
      "\\begin{pmatrix}" + "a & b \\\\ ".repeat(MAX_TYPESET_CHARS / 10 - 4) + "\\end{pmatrix}",
    ]) {
      expect(latex.length).toBeLessThanOrEqual(MAX_TYPESET_CHARS);
      const typeset_ = await typeset(latex);
      expect(typeset_.querySelector(".katex-error")).toBeNull();
      destroyTestEditor(editor!);
      editor = undefined;
    }
  }, 30_000);
});

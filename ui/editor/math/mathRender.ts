import "katex/dist/katex.min.css";
import "./math.css";
import type { KatexOptions } from "katex";

/**
 * One options object shared by both formula nodes: a bad formula shows KaTeX's error display.
 * KaTeX's own bounds hold a small formula from growing without end: macro expansions (a
 * macro that doubles itself) and the size of rules and spaces.
 */
export const mathRenderOptions: KatexOptions = { throwOnError: false, maxExpand: 1000, maxSize: 50 };

/**
 * Formulas longer than this are shown as their source. A formula is typeset in one piece,
 * and its markup (about 100 times its source) takes WebKit some 45 ms per 1,000 characters
 * to lay out: one of this length holds a frame for about half a second, and a 400 KB one
 * held the window for minutes.
 */
export const MAX_TYPESET_CHARS = 10_000;

/** How much of such a formula's source is shown in its place. */
export const SHOWN_SOURCE_CHARS = 500;

export const formulaTooLongNotice = (length: number) => `公式过长（${length} 个字符），未排版，以源码显示`;

/**
 * Macro names a formula may look up while it is typeset, beyond one per character of its
 * source: every token KaTeX reads is looked up, those that macros produce included, so this
 * bounds what a formula can grow into. KaTeX's own `maxExpand` counts expansions, not what
 * they produce: a macro that repeats its argument 30 times, applied to itself three times
 * over, is 27 expansions and 27,000 fractions. An ordinary formula makes about one lookup a
 * character; in WebKit a formula takes some 0.17 ms a lookup to typeset and lay out.
 */
export const EXTRA_FORMULA_LOOKUPS = 2_000;

export const formulaTooBigNotice = (lookups: number) => `公式展开后过大（超过 ${lookups} 个记号），未排版`;

type Katex = typeof import("katex").default;

/**
 * `options` for the formula `latex`, with a fresh table of its macros that counts every
 * lookup and stops the typesetting, as a formula error, once there are too many.
 */
export function boundedOptions(katex: Katex, options: KatexOptions | undefined, latex: string): KatexOptions {
  const allowed = latex.length + EXTRA_FORMULA_LOOKUPS;
  let lookups = 0;
  const macros = new Proxy<Record<string, unknown>>(
    { ...(options?.macros as Record<string, unknown> | undefined) },
    {
      getOwnPropertyDescriptor(table, name) {
        lookups += 1;
        if (lookups > allowed) throw new katex.ParseError(formulaTooBigNotice(allowed));
        return Reflect.getOwnPropertyDescriptor(table, name);
      },
    },
  );
  return { ...options, macros: macros as KatexOptions["macros"] };
}

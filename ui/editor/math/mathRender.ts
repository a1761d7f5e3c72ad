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
 * Macro names a formula may look up while it is typeset: every token KaTeX reads is looked
 * up, those that macros produce included, so this bounds what a formula can grow into. KaTeX's
 * own `maxExpand` counts expansions, not what they produce: a macro that repeats its argument
 * 30 times, applied to itself three times over, is 27 expansions and 27,000 fractions. A
 * formula of `MAX_TYPESET_CHARS` makes at most about as many lookups as it has characters.
 */
export const MAX_FORMULA_LOOKUPS = 2 * MAX_TYPESET_CHARS;

export const formulaTooBigNotice = `公式展开后过大（超过 ${MAX_FORMULA_LOOKUPS} 个记号），未排版`;

type Katex = typeof import("katex").default;

/**
 * `options` for one formula, with a fresh table of its macros that counts every lookup and
 * stops the typesetting, as a formula error, once there are too many.
 */
export function boundedOptions(katex: Katex, options: KatexOptions | undefined): KatexOptions {
  let lookups = 0;
  const macros = new Proxy<Record<string, unknown>>(
    { ...(options?.macros as Record<string, unknown> | undefined) },
    {
      getOwnPropertyDescriptor(table, name) {
        lookups += 1;
        if (lookups > MAX_FORMULA_LOOKUPS) throw new katex.ParseError(formulaTooBigNotice);
        return Reflect.getOwnPropertyDescriptor(table, name);
      },
    },
  );
  return { ...options, macros: macros as KatexOptions["macros"] };
}

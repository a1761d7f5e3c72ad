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

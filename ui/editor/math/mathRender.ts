import "katex/dist/katex.min.css";

/** One options object shared by both formula nodes: a bad formula shows KaTeX's error display. */
export const mathRenderOptions = { throwOnError: false };

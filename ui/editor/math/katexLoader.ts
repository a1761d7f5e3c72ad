import type { KatexOptions } from "katex";
import { boundedOptions } from "./mathRender";

// KaTeX is fetched with the first formula that is typeset: most notes have none, and the
// library is a fifth of what the page would otherwise load at start.

type Katex = typeof import("katex").default;

let loaded: Katex | null = null;
let loading: Promise<Katex> | null = null;

export function loadKatex(): Promise<Katex> {
  loading ??= import("katex").then((module) => (loaded = module.default));
  return loading;
}

/** Whether KaTeX is here, so that typesetting happens now and not when it arrives. */
export const katexLoaded = () => loaded !== null;

/** Runs `use` with KaTeX: at once when it is loaded, else once it is. */
export function withKatex(use: (katex: Katex) => void): void {
  if (loaded) {
    use(loaded);
    return;
  }
  loadKatex().then(use, (reason: unknown) => console.error("the formula renderer failed to load:", reason));
}

/**
 * What the mathematics extension gets in place of KaTeX itself (the page's build hands it
 * this module): the same `render`, carried out once the library is loaded.
 */
const deferredKatex = {
  render(latex: string, element: HTMLElement, options?: KatexOptions): void {
    withKatex((katex) => katex.render(latex, element, boundedOptions(katex, options, latex)));
  },
};

export default deferredKatex;

import type { createLowlight } from "lowlight";

export type Lowlight = ReturnType<typeof createLowlight>;

// Diagram sources stay uncoloured: "mermaid" is a grammar without rules.
function mermaidGrammar() {
  return { name: "mermaid", contains: [] };
}

/**
 * The one highlighter shared by every code block of every editor. Its grammars are fetched
 * when the first code block is coloured: a note without code never loads them.
 */
export interface LazyHighlighter {
  /** The highlighter, or null while it is not loaded. */
  now(): Lowlight | null;
  /** Starts loading (once); resolves with the highlighter. */
  load(): Promise<Lowlight>;
  /** Calls `listener` once the highlighter has loaded; returns the unsubscription. */
  onLoad(listener: () => void): () => void;
}

let ready: Lowlight | null = null;
let loading: Promise<Lowlight> | null = null;
const listeners = new Set<() => void>();

export const codeHighlighter: LazyHighlighter = {
  now: () => ready,
  load() {
    if (!loading) {
      loading = import("lowlight").then(({ common, createLowlight: make }) => {
        const made = make(common);
        made.register({ mermaid: mermaidGrammar });
        ready = made;
        for (const listener of [...listeners]) listener();
        return made;
      });
      // Code then stays plain; the note itself is not touched.
      loading.catch((reason: unknown) => console.error("the code highlighter failed to load:", reason));
    }
    return loading;
  },
  onLoad(listener) {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

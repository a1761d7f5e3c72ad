import { common, createLowlight } from "lowlight";

// Diagram sources stay uncoloured: "mermaid" is a grammar without rules.
function mermaidGrammar() {
  return { name: "mermaid", contains: [] };
}

/** The one highlighter shared by every code block of every editor. */
export const codeHighlighter = createLowlight(common);
codeHighlighter.register({ mermaid: mermaidGrammar });

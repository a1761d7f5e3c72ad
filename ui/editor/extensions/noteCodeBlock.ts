import { CodeBlockLowlight } from "@tiptap/extension-code-block-lowlight";
import { codeHighlightPlugin } from "../codeHighlightPlugin";
import { diagramNodeView } from "../diagrams/mermaidPlugin";

/** Code blocks coloured incrementally, diagram blocks among them. */
export const NoteCodeBlock = CodeBlockLowlight.extend({
  addNodeView() {
    return diagramNodeView(this.editor);
  },
  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      codeHighlightPlugin({
        name: this.name,
        lowlight: this.options.lowlight,
        defaultLanguage: this.options.defaultLanguage,
      }),
    ];
  },
});
// Its parent is the plain code block: the stock highlighter's plugin is not made at all.
NoteCodeBlock.parent = CodeBlockLowlight.parent;

/** markdown-it ends a code block's text with a line feed that is not part of the code. */
export function dropFinalCodeLineFeed(element: HTMLElement): void {
  element.querySelectorAll("pre > code").forEach((code) => {
    const last = code.lastChild;
    if (last?.nodeType === 3 && (last as Text).data.endsWith("\n"))
      (last as Text).data = (last as Text).data.slice(0, -1);
  });
}

import { InlineMath } from "@tiptap/extension-mathematics";
import { inlineMathTypingRule } from "../markdown/mathMarkdown";
import { formulaEditingPlugin } from "../math/formulaEditing";
import { lazyMathNodeView } from "../math/lazyMath";

export const NoteInlineMath = InlineMath.extend({
  addInputRules() {
    return [inlineMathTypingRule(this.type)];
  },
  addNodeView() {
    return lazyMathNodeView("inline", this.editor, this.options.katexOptions);
  },
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), formulaEditingPlugin(this.editor, this.name)];
  },
});

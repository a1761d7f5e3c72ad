import { InlineMath } from "@tiptap/extension-mathematics";
import { inlineMathTypingRule } from "../markdown/mathMarkdown";
import { lazyMathNodeView } from "../math/lazyMath";

export const NoteInlineMath = InlineMath.extend({
  addInputRules() {
    return [inlineMathTypingRule(this.type)];
  },
  addNodeView() {
    return lazyMathNodeView("inline", this.editor, this.options.katexOptions);
  },
});

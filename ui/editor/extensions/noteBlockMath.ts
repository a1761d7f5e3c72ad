import { BlockMath } from "@tiptap/extension-mathematics";
import { formulaEditingPlugin } from "../math/formulaEditing";
import { lazyMathNodeView } from "../math/lazyMath";

export const NoteBlockMath = BlockMath.extend({
  addNodeView() {
    // A formula block stands on its own line: typeset in display mode (limits above and below
    // a sum, full-size fractions), centred.
    return lazyMathNodeView("block", this.editor, { ...this.options.katexOptions, displayMode: true });
  },
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), formulaEditingPlugin(this.editor, this.name)];
  },
});

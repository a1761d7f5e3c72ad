import { BlockMath } from "@tiptap/extension-mathematics";
import { lazyMathNodeView } from "../math/lazyMath";

export const NoteBlockMath = BlockMath.extend({
  addNodeView() {
    return lazyMathNodeView("block", this.editor, this.options.katexOptions);
  },
});

import { Placeholder } from "@tiptap/extensions";
import { Plugin, type EditorState } from "@tiptap/pm/state";

// The placeholder is drawn in an empty text block at the caret. Its plugin asks, at every
// change, whether the whole note is empty, which walks all of the note's blocks; the answer
// only matters when the block at the caret is empty. So the plugin is asked only then, and a
// caret in text (every key typed into it) costs no walk.

/** Whether the top-level block at the caret is an empty text block (the only place a placeholder is drawn). */
function emptyBlockAtCaret({ doc, selection }: EditorState): boolean {
  const $anchor = doc.resolve(selection.anchor);
  const block = $anchor.depth > 0 ? $anchor.node(1) : $anchor.nodeAfter;
  return block !== null && block.isTextblock && block.childCount === 0;
}

function drawnOnlyAtEmptyCaret(plugin: Plugin): Plugin {
  const decorations = plugin.spec.props?.decorations;
  if (!decorations) return plugin;
  return new Plugin({
    ...plugin.spec,
    props: {
      ...plugin.spec.props,
      decorations(state) {
        return emptyBlockAtCaret(state) ? decorations.call(this, state) : null;
      },
    },
  });
}

export const PlaceholderAtCaret = Placeholder.extend({
  addProseMirrorPlugins() {
    return ((this.parent?.() ?? []) as Plugin[]).map(drawnOnlyAtEmptyCaret);
  },
});

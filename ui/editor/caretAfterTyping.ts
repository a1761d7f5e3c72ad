import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type Transaction } from "@tiptap/pm/state";
import { ReplaceStep } from "@tiptap/pm/transform";

// Typed text reaches the editor as a change of the page, and the caret is then read back from
// the page. Chromium now and then reports the caret in front of the first character typed into
// a fresh paragraph, and everything typed next lands before it ("/todo" becomes "todo/"). A
// typed character always leaves the caret behind it, so such a reading is put right.

const key = new PluginKey("caretAfterTyping");

/** The length of the text a typed change put at the old caret with the caret left in front of it. */
function typedBehindCaret(tr: Transaction, caret: number): number {
  if (tr.steps.length !== 1 || tr.getMeta("uiEvent") || tr.getMeta("composition") !== undefined) return 0;
  const step = tr.steps[0];
  if (!(step instanceof ReplaceStep) || step.from !== caret || step.to !== caret) return 0;
  const { content, openStart, openEnd } = step.slice;
  if (openStart || openEnd || content.childCount === 0) return 0;
  let length = 0;
  for (let i = 0; i < content.childCount; i++) {
    const child = content.child(i);
    if (!child.isText) return 0;
    length += child.nodeSize;
  }
  const { selection } = tr;
  return selection.empty && selection.head === caret ? length : 0;
}

export const CaretAfterTyping = Extension.create({
  name: "caretAfterTyping",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key,
        appendTransaction(transactions, oldState, newState) {
          if (transactions.length !== 1 || !oldState.selection.empty) return null;
          const length = typedBehindCaret(transactions[0], oldState.selection.head);
          if (!length) return null;
          const after = TextSelection.create(newState.doc, oldState.selection.head + length);
          return newState.tr.setSelection(after).setMeta("addToHistory", false);
        },
      }),
    ];
  },
});

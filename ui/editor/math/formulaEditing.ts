import type { Editor } from "@tiptap/core";
import { closeHistory } from "@tiptap/pm/history";
import { NodeSelection, Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { mathDialogBridge } from "../editorBridge";

export type FormulaNodeKind = "inline" | "block";

const kindOf: Record<string, FormulaNodeKind> = { inlineMath: "inline", blockMath: "block" };

/** The formula node at `pos` and its kind, or null. */
function formulaAt(view: EditorView, pos: number) {
  const node = view.state.doc.nodeAt(pos);
  const kind = node ? kindOf[node.type.name] : undefined;
  return node && kind ? { node, kind } : null;
}

/**
 * Opens the formula dialog with the source of the formula at `pos`; confirming replaces its
 * LaTeX in one undo step. Whether confirmed or not, the formula is selected again and the note
 * takes the keys back.
 */
export function editFormulaAt(editor: Editor, pos: number): boolean {
  const { view } = editor;
  const found = formulaAt(view, pos);
  const ask = mathDialogBridge.requestMathDialog;
  if (!found || !ask || !editor.isEditable) return false;
  const { node, kind } = found;
  view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, pos)));
  // The dialog is modal, but the note can still change under it (a reload from disk): the
  // formula is followed through every change until the dialog closes.
  let at: number | null = pos;
  const follow = ({ transaction }: { transaction: Transaction }) => {
    if (at === null) return;
    const mapped = transaction.mapping.mapResult(at, -1);
    at = mapped.deletedAfter ? null : mapped.pos;
  };
  editor.on("transaction", follow);
  const still = () => {
    if (at === null || editor.isDestroyed) return null;
    const now = formulaAt(editor.view, at);
    return now && now.kind === kind ? now : null;
  };
  ask({
    kind,
    defaultLatex: node.attrs.latex as string,
    onConfirm: (latex) => {
      const now = still();
      if (!now || at === null || latex === now.node.attrs.latex) return;
      const tr = editor.state.tr.setNodeMarkup(at, undefined, { ...now.node.attrs, latex });
      // Its own undo step, never merged with typing just before.
      closeHistory(tr);
      const kept = at;
      editor.view.dispatch(tr);
      // The formula itself was replaced, at the same place.
      at = kept;
    },
    onClose: () => {
      editor.off("transaction", follow);
      if (editor.isDestroyed) return;
      const target = at;
      const { view: now } = editor;
      now.focus();
      if (target !== null && still())
        now.dispatch(now.state.tr.setSelection(NodeSelection.create(now.state.doc, target)));
    },
  });
  return true;
}

/**
 * A click on a formula, or Enter while one is selected, opens the formula dialog with its
 * source, as the help says.
 */
export function formulaEditingPlugin(editor: Editor, typeName: string): Plugin {
  return new Plugin({
    key: new PluginKey(`formulaEditing-${typeName}`),
    props: {
      handleClickOn(_view, _pos, node, nodePos, event, direct) {
        if (!direct || node.type.name !== typeName || event.button !== 0) return false;
        if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
        return editFormulaAt(editor, nodePos);
      },
      handleKeyDown(view, event) {
        if (event.key !== "Enter" || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
        const { selection } = view.state;
        if (!(selection instanceof NodeSelection) || selection.node.type.name !== typeName) return false;
        if (!editFormulaAt(editor, selection.from)) return false;
        event.preventDefault();
        return true;
      },
    },
  });
}

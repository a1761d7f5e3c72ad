import { Extension, type Editor } from "@tiptap/core";
import { NodeSelection, TextSelection, type EditorState } from "@tiptap/pm/state";
import { liftTarget } from "@tiptap/pm/transform";

// Block helpers shared by the block menu, the Backspace rules and the diagram blocks.

export const DIAGRAM_LANGUAGE = "mermaid";

/** Depth of the nearest code block around the cursor, or null. */
export function findCodeBlockDepth(state: EditorState): number | null {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    if ($from.node(depth).type.name === "codeBlock") return depth;
  }
  return null;
}

/** Depth of the innermost quote holding the whole selection, or null. */
function findQuoteDepth(state: EditorState): number | null {
  const { $from, $to } = state.selection;
  for (let depth = $from.sharedDepth($to.pos); depth > 0; depth--) {
    if ($from.node(depth).type.name === "blockquote") return depth;
  }
  return null;
}

function selectedLeafBlock(state: EditorState): "horizontalRule" | "image" | null {
  const { selection } = state;
  if (!(selection instanceof NodeSelection)) return null;
  const name = selection.node.type.name;
  return name === "horizontalRule" || name === "image" ? name : null;
}

function codeBlockAt(editor: Editor, pos: number) {
  const node = editor.state.doc.nodeAt(pos);
  return node?.type.name === "codeBlock" ? node : null;
}

/** Removes the code block that starts at `pos`; nothing when none starts there. */
export function deleteCodeBlockAt(editor: Editor, pos: number): boolean {
  const node = codeBlockAt(editor, pos);
  if (!node) return false;
  editor.view.dispatch(editor.state.tr.delete(pos, pos + node.nodeSize).scrollIntoView());
  return true;
}

/** Turns the code block at `pos` into one paragraph holding its text (line breaks kept). */
export function convertCodeBlockAt(editor: Editor, pos: number): boolean {
  const node = codeBlockAt(editor, pos);
  if (!node) return false;
  const { schema, tr } = editor.state;
  const text = node.textContent;
  const paragraph = schema.nodes.paragraph.create(null, text ? schema.text(text) : null);
  tr.replaceWith(pos, pos + node.nodeSize, paragraph);
  tr.setSelection(TextSelection.create(tr.doc, pos + 1 + text.length));
  editor.view.dispatch(tr.scrollIntoView());
  return true;
}

export function isDiagramBlockActive(editor: Editor): boolean {
  const depth = findCodeBlockDepth(editor.state);
  return depth !== null && editor.state.selection.$from.node(depth).attrs.language === DIAGRAM_LANGUAGE;
}

export function shouldShowBlockMenu(editor: Editor): boolean {
  const { state } = editor;
  const inBlock =
    findCodeBlockDepth(state) !== null || findQuoteDepth(state) !== null || selectedLeafBlock(state) !== null;
  return inBlock && !isDiagramBlockActive(editor);
}

/** What "删除块" removes, in the order `deleteCurrentBlock` looks for it. */
export function blockMenuLabel(editor: Editor): string {
  const { state } = editor;
  if (findCodeBlockDepth(state) !== null) return isDiagramBlockActive(editor) ? "流程图" : "代码块";
  if (findQuoteDepth(state) !== null) return "引用";
  const leaf = selectedLeafBlock(state);
  if (leaf === "horizontalRule") return "分割线";
  if (leaf === "image") return "图片";
  return "块";
}

export function canConvertBlock(editor: Editor): boolean {
  const { state } = editor;
  if (isDiagramBlockActive(editor)) return false;
  return findCodeBlockDepth(state) !== null || findQuoteDepth(state) !== null;
}

export function deleteCurrentBlock(editor: Editor): boolean {
  const { state } = editor;
  const { $from } = state.selection;
  const codeDepth = findCodeBlockDepth(state);
  if (codeDepth !== null) return deleteCodeBlockAt(editor, $from.before(codeDepth));
  const quoteDepth = findQuoteDepth(state);
  if (quoteDepth !== null) {
    editor.view.dispatch(state.tr.delete($from.before(quoteDepth), $from.after(quoteDepth)).scrollIntoView());
    return true;
  }
  if (selectedLeafBlock(state)) {
    editor.view.dispatch(state.tr.deleteSelection().scrollIntoView());
    return true;
  }
  return false;
}

export function convertCurrentBlock(editor: Editor): boolean {
  const { state } = editor;
  const { $from, $to } = state.selection;
  const codeDepth = findCodeBlockDepth(state);
  if (codeDepth !== null) return convertCodeBlockAt(editor, $from.before(codeDepth));
  if (findQuoteDepth(state) === null) return false;
  // The blocks the selection covers, as children of the innermost quote.
  const range = $from.blockRange($to, (node) => node.type.name === "blockquote");
  const target = range ? liftTarget(range) : null;
  if (!range || target === null || target === undefined) return false;
  editor.view.dispatch(state.tr.lift(range, target).scrollIntoView());
  return true;
}

export function isAtStartOfEmptyBlock(state: EditorState): boolean {
  const { selection } = state;
  if (!selection.empty) return false;
  const { $from } = selection;
  if (findCodeBlockDepth(state) === null && findQuoteDepth(state) === null) return false;
  return $from.parent.isTextblock && $from.parent.content.size === 0 && $from.parentOffset === 0;
}

/** Backspace in an empty code block, or in the only empty paragraph of a quote, removes the block. */
export function handleBlockBackspace(editor: Editor): boolean {
  const { state } = editor;
  if (!isAtStartOfEmptyBlock(state)) return false;
  const { $from } = state.selection;
  if ($from.parent.type.name === "codeBlock") return deleteCodeBlockAt(editor, $from.before());
  if ($from.parent.type.name !== "paragraph") return false;
  for (let depth = $from.depth - 1; depth > 0; depth--) {
    const node = $from.node(depth);
    if (node.type.name !== "blockquote") continue;
    if (node.textContent.length > 0) return false;
    editor.view.dispatch(state.tr.delete($from.before(depth), $from.after(depth)).scrollIntoView());
    return true;
  }
  return false;
}

/** Backspace rules of the block helpers; they run ahead of every other Backspace binding. */
export const BlockBackspace = Extension.create({
  name: "blockBackspace",
  priority: 1000,
  addKeyboardShortcuts() {
    return {
      Backspace: () => handleBlockBackspace(this.editor),
      "Mod-Shift-Backspace": () => deleteCurrentBlock(this.editor),
    };
  },
});

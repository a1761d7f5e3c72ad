import type { Editor } from "@tiptap/core";
import { findCodeBlockDepth } from "./blockCommands";

// Four no-break spaces: ordinary blanks would read back as an indented code block at the
// start of a paragraph, split a list item, or collapse into one blank inside a line.
export const TAB_BLANKS = "\u00a0\u00a0\u00a0\u00a0";

function moveItem(editor: Editor, outward: boolean): boolean {
  for (const item of ["taskItem", "listItem"]) {
    if (!editor.schema.nodes[item]) continue;
    const can = editor.can();
    if (outward ? can.liftListItem(item) : can.sinkListItem(item)) {
      return outward ? editor.commands.liftListItem(item) : editor.commands.sinkListItem(item);
    }
  }
  return false;
}

/**
 * Tab nests and un-nests list and task items and otherwise indents in place. Every Tab is
 * consumed, so the table's cell navigation never runs and the focus stays in the editor.
 */
export function handleTabKey(editor: Editor, event: KeyboardEvent): boolean {
  // WebKitGTK names Shift+Tab "Unidentified" (the keyboard's ISO_Left_Tab); its code is Tab.
  if (event.key !== "Tab" && event.code !== "Tab") return false;
  event.preventDefault();
  event.stopPropagation();
  if (event.shiftKey) {
    moveItem(editor, true);
    return true;
  }
  if (moveItem(editor, false)) return true;
  const text = findCodeBlockDepth(editor.state) !== null ? "\t" : TAB_BLANKS;
  editor.view.dispatch(editor.state.tr.insertText(text).scrollIntoView());
  return true;
}

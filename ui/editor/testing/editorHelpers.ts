import { Editor, type JSONContent } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { createEditorExtensions } from "../extensions/editorExtensions";
import { handleTabKey } from "../tabRule";

/** A real editor with the note's extensions and the Tab rule, mounted in the page. */
export function createTestEditor(content: string | JSONContent = ""): Editor {
  const element = document.createElement("div");
  document.body.appendChild(element);
  const editor: Editor = new Editor({
    element,
    extensions: createEditorExtensions(),
    content,
    editorProps: { handleKeyDown: (_view, event) => handleTabKey(editor, event) },
  });
  return editor;
}

export function destroyTestEditor(editor: Editor): void {
  const host = editor.view.dom.parentElement;
  editor.destroy();
  host?.remove();
}

/** Document position of `offset` characters into the first text holding `text`. */
export function positionOf(editor: Editor, text: string, offset = 0): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text) + offset;
    return true;
  });
  if (found < 0) throw new Error(`no text "${text}"`);
  return found;
}

/** Position of the first node of the given type. */
export function nodePosition(editor: Editor, type: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found < 0 && node.type.name === type) found = pos;
    return found < 0;
  });
  if (found < 0) throw new Error(`no ${type}`);
  return found;
}

export function placeCursor(editor: Editor, pos: number): void {
  editor.commands.setTextSelection(pos);
}

export function selectNode(editor: Editor, pos: number): void {
  editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, pos)));
}

/** A key press delivered to the editable element as the browser would. */
export function press(editor: Editor, key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  editor.view.dom.dispatchEvent(event);
  return event;
}

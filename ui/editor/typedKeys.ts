import { Extension } from "@tiptap/core";
import type { ResolvedPos } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { docViewOf } from "./longNote/viewInternals";

// A typed character at the caret is left to the page by default: the engine inserts it into
// the text, and the editor reads the change back. The engine's typing works out where the
// caret stands among all the blocks of the editable element, which in a note of thousands of
// blocks costs more than the rest of the keystroke together. So a character typed at a caret
// in text goes straight into the document as a change of the editor's own, the way the editor
// already takes a character typed over a selection; the input rules see it as before.
// Compositions (input methods) and everything but single characters keep the page's way.

const key = new PluginKey("typedKeys");

/** The one character a key press types, or null. */
function typedCharacter(event: KeyboardEvent): string | null {
  const text = event.key;
  if (!text || [...text].length !== 1 || text === "\r" || text === "\n") return null;
  return text;
}

// The editor's caret at `$at` drawn at the page's point (`node`, `offset`) in a text: found in the
// caret's top-level block alone. Finding the page's point among all the blocks instead costs a
// walk over the whole note at every key; this answers for the usual keystroke, which the
// editor drew itself.
function drawnAt(view: EditorView, $at: ResolvedPos, node: Node, offset: number): boolean {
  if (node.nodeType !== Node.TEXT_NODE || $at.depth < 1) return false;
  const drawing = docViewOf(view).children[$at.index(0)];
  if (drawing?.node !== $at.node(1)) return false;
  for (const side of [-1, 1]) {
    try {
      const point = drawing.domFromPos($at.pos - $at.start(1), side);
      if (point.node === node && point.offset === offset) return true;
    } catch {
      return false;
    }
  }
  return false;
}

// For a moment the page may show the caret elsewhere than the editor has it: a key that moves
// it (Ctrl+Home, an arrow) is read back once the page reports the move, and a key typed right
// after it can come first. Such a key is left to the page, which types it where it shows the
// caret; the editor then reads both back.
function caretMovedInPage(view: EditorView, $at: ResolvedPos): boolean {
  const shown = view.dom.ownerDocument.getSelection();
  const node = shown?.anchorNode;
  if (!shown || !node || !view.dom.contains(node)) return false;
  if (!shown.isCollapsed) return true;
  if (drawnAt(view, $at, node, shown.anchorOffset)) return false;
  try {
    return view.posAtDOM(node, shown.anchorOffset) !== $at.pos;
  } catch {
    return true;
  }
}

export function insertTypedKey(view: EditorView, event: KeyboardEvent): boolean {
  if (view.composing || event.isComposing) return false;
  const { selection } = view.state;
  if (!(selection instanceof TextSelection) || !selection.empty || !selection.$from.parent.inlineContent) return false;
  if (caretMovedInPage(view, selection.$from)) return false;
  const text = typedCharacter(event);
  if (text === null) return false;
  const { from, to } = selection;
  const insert = () => view.state.tr.insertText(text).scrollIntoView();
  if (!view.someProp("handleTextInput", (handle) => handle(view, from, to, text, insert))) view.dispatch(insert());
  return true;
}

export const TypedKeys = Extension.create({
  name: "typedKeys",
  addProseMirrorPlugins() {
    return [new Plugin({ key, props: { handleKeyPress: insertTypedKey } })];
  },
});

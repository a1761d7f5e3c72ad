// Where the caret and the scroll stood before a note is reloaded from disk, or before a
// dialog took the focus, so that the editor goes on at about the same place.
import { TextSelection } from "@tiptap/pm/state";
import { editorBridge } from "../editor/editorBridge";

export interface EditorPlace {
  caret: number;
  scrollTop: number;
}

const SCROLLER = ".tiptap-editor";

export function captureEditorPlace(): EditorPlace | null {
  const editor = editorBridge.editor;
  if (!editor || editor.isDestroyed) return null;
  const scroller = editor.view.dom.closest(SCROLLER) ?? document.querySelector(SCROLLER);
  return { caret: editor.state.selection.from, scrollTop: scroller?.scrollTop ?? 0 };
}

// Waits a few frames for the editor of the reloaded note (`before` is the one it replaces;
// null: the editor stays), then puts the caret at the same offset (or the end, when the text
// got shorter) and the scroll where it was; with `focus`, the editor takes the keys too.
export function restoreEditorPlace(place: EditorPlace | null, before = editorBridge.editor, focus = false): void {
  if (!place || typeof requestAnimationFrame !== "function") return;
  let frames = 0;
  const apply = () => {
    const editor = editorBridge.editor;
    if ((!editor || editor === before || editor.isDestroyed) && frames++ < 30) {
      requestAnimationFrame(apply);
      return;
    }
    if (!editor || editor.isDestroyed) return;
    const { doc } = editor.state;
    const at = Math.max(0, Math.min(place.caret, doc.content.size));
    // Focus first: WebKit puts the caret at the start of a contenteditable that gains focus.
    // A dialog shown meanwhile keeps the focus.
    if (focus && editor.isEditable && !document.querySelector('[aria-modal="true"]')) editor.view.focus();
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.near(doc.resolve(at))));
    const scroller = editor.view.dom.closest(SCROLLER) ?? document.querySelector(SCROLLER);
    if (scroller) scroller.scrollTop = place.scrollTop;
  };
  requestAnimationFrame(apply);
}

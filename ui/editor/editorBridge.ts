import type { Editor } from "@tiptap/core";
import { finishOpening } from "./longNote/noteSession";
import { getMarkdown } from "./markdown/noteMarkdown";

/** Whether the selection holds text, and how much (trimmed, in UTF-16 code units). */
export interface SelectionState {
  hasTextSelection: boolean;
  charCount: number;
}

/** The open note as the assistant sees it at one moment. */
export interface EditorSnapshot {
  markdown: string;
  selection: string;
  hasSelection: boolean;
  /** Makes a change to the whole note (the blocks of a long note still to come are put in first). */
  edit(change: (editor: Editor) => void): void;
}

export type SelectionListener = (state: SelectionState) => void;

export interface EditorBridge {
  editor: Editor | null;
  getNoteTitle: (() => string) | null;
  selectionState: SelectionState;
  selectionListeners: Set<SelectionListener>;
  _detachSelection: (() => void) | null;
  bindEditor(editor: Editor | null): void;
  setSelectionState(state: SelectionState): void;
  subscribeSelection(listener: SelectionListener): () => void;
  getSnapshot(): EditorSnapshot | null;
}

export interface MathDialogRequest {
  kind: "inline" | "block";
  defaultLatex: string;
  onConfirm: (latex: string) => void;
  // After the dialog closed, confirmed or not.
  onClose?: () => void;
}

export interface MathDialogBridge {
  requestMathDialog: ((request: MathDialogRequest) => void) | null;
}

const noLeafText = () => "";

/** Selected text, blocks joined by `separator`; formulas and other leaves give nothing. */
function selectedText(editor: Editor, separator: string): string {
  const { from, to, empty } = editor.state.selection;
  return empty ? "" : editor.state.doc.textBetween(from, to, separator, noLeafText);
}

export function selectionStateOf(editor: Editor | null): SelectionState {
  if (!editor || editor.state.selection.empty) return { hasTextSelection: false, charCount: 0 };
  const text = selectedText(editor, " ").trim();
  return { hasTextSelection: text.length > 0, charCount: text.length };
}

/** The whole note: blocks of a long note still to come are put in first. */
export function snapshotOf(editor: Editor): EditorSnapshot {
  finishOpening(editor);
  return {
    markdown: getMarkdown(editor),
    selection: selectedText(editor, "\n"),
    hasSelection: !editor.state.selection.empty,
    edit: (change) => {
      // The change may replace the whole note or go at its end.
      finishOpening(editor);
      change(editor);
    },
  };
}

export function createEditorBridge(): EditorBridge {
  const bridge: EditorBridge = {
    editor: null,
    getNoteTitle: null,
    selectionState: { hasTextSelection: false, charCount: 0 },
    selectionListeners: new Set(),
    _detachSelection: null,

    bindEditor(editor) {
      if (bridge._detachSelection) {
        bridge._detachSelection();
        bridge._detachSelection = null;
      }
      bridge.editor = editor;
      if (!editor) {
        bridge.setSelectionState({ hasTextSelection: false, charCount: 0 });
        return;
      }
      const update = () => bridge.setSelectionState(selectionStateOf(editor));
      editor.on("selectionUpdate", update);
      editor.on("transaction", update);
      bridge._detachSelection = () => {
        editor.off("selectionUpdate", update);
        editor.off("transaction", update);
      };
      update();
    },

    setSelectionState(state) {
      const current = bridge.selectionState;
      if (current.hasTextSelection === state.hasTextSelection && current.charCount === state.charCount) return;
      bridge.selectionState = state;
      for (const listener of [...bridge.selectionListeners]) listener(state);
    },

    subscribeSelection(listener) {
      listener(bridge.selectionState);
      bridge.selectionListeners.add(listener);
      return () => {
        bridge.selectionListeners.delete(listener);
      };
    },

    getSnapshot() {
      return bridge.editor ? snapshotOf(bridge.editor) : null;
    },
  };
  return bridge;
}

/** The page's one bridge between the open note and the concerns around it (the shell, the assistant). */
export const editorBridge: EditorBridge = createEditorBridge();

/** How the slash commands ask the note editor for its formula dialog. */
export const mathDialogBridge: MathDialogBridge = { requestMathDialog: null };

import { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Selection } from "@tiptap/pm/state";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useTheme } from "../layout/ThemeProvider";
import { BlockBubbleMenu } from "./BlockBubbleMenu";
import { editorBridge, mathDialogBridge, type MathDialogRequest } from "./editorBridge";
import { createEditorExtensions } from "./extensions/editorExtensions";
import { takesCaretAtEnd } from "./createdNote";
import { FormulaDialog } from "./FormulaDialog";
import type { HeavyNoteReason } from "./heavyNote/limits";
import { heavyNoteReason } from "./heavyNote/measureNote";
import { PlainTextNote } from "./heavyNote/PlainTextNote";
import type { PlainTextView } from "./heavyNote/plainTextView";
import { finishOpening, openNoteSession, type NoteSession } from "./longNote/noteSession";
import type { SlashCommandItem } from "./slash/slashCommands";
import { handleTabKey } from "./tabRule";
import { TableContextMenu } from "./TableContextMenu";
import { useCodeHighlightTheme } from "./useCodeHighlightTheme";
import "./noteEditor.css";

export const EDITOR_LOADING_TEXT = "正在加载编辑器…";

export interface NoteEditorProps {
  /** The note's Markdown; read only when an editor is built. */
  content: string;
  /** Identity of the opened document: every new key builds a new editor. */
  documentKey: string;
  noteTitle?: string;
  /** The whole note after a change, with the document key of the editor that reported it. */
  onChange?: (markdown: string, documentKey: string) => void;
  /** False while nothing can be saved (no note open): the text is shown read-only. */
  editable?: boolean;
  /** The "/" menu's items as the page offers them; read only when an editor is built. */
  slashItems?: () => SlashCommandItem[];
  /** What the page shows over the text for the editor (the assistant's bar). */
  toolbar?: (editor: Editor) => ReactNode;
}

// Presses here keep the editor's selection: the menus act on it.
const MENU_SELECTOR = ".block-bubble-menu, .table-context-menu, .slash-menu";

let buildCount = 0;

// The sessions of the mounted editors (and plain-text views), with the documents they show.
const sessions = new Map<Pick<NoteSession, "take">, string>();

/**
 * The text of a change the mounted editor of `documentKey` holds back (it reports once a
 * change is painted, a long note once typing pauses), taken from it: it is not reported then.
 * Null when it holds none back. Its focus stays where it is: keystrokes still on their way to
 * it land in it.
 */
export function takeEditorText(documentKey: string): string | null {
  let text: string | null = null;
  for (const [session, key] of sessions) if (key === documentKey) text = session.take() ?? text;
  return text;
}

function buildEditor(
  documentKey: string,
  content: string,
  editable: boolean,
  onChange: (markdown: string) => void,
  slashItems?: () => SlashCommandItem[],
) {
  // Built detached: the document is laid out once, when the host joins the page.
  const host = document.createElement("div");
  host.className = "tiptap-editor-content";
  const session = openNoteSession(content, onChange);
  const editor: Editor = new Editor({
    element: host,
    extensions: createEditorExtensions({ slashItems }),
    content: session.content,
    editable,
    // The core's report of deleted content (an event no one here listens to) would apply each
    // change's steps to the note a second time after every keystroke.
    enableCoreExtensions: { delete: false },
    editorProps: {
      attributes: { spellcheck: "true", class: "prose-editor" },
      // The view's own key handler runs before every extension's key bindings.
      handleKeyDown: (_view, event) => handleTabKey(editor, event),
    },
    // A long note opens with its first screen.
    onBeforeCreate: ({ editor: made }) => session.beforeCreate(made),
  });
  session.start(editor, host);
  const flush = () => session.flush();
  editor.on("update", session.changed);
  editor.on("blur", flush);
  const beforeShortcut = (event: KeyboardEvent) => {
    if (!event.ctrlKey && !event.metaKey) return;
    // A shortcut may act on the whole note (select all, copy, go to the end).
    finishOpening(editor);
    flush();
  };
  editor.view.dom.addEventListener("keydown", beforeShortcut, true);
  // The page's own menu offers select all and copy, which should take the whole note too.
  const beforeMenu = () => finishOpening(editor);
  editor.view.dom.addEventListener("contextmenu", beforeMenu, true);
  window.addEventListener("pagehide", flush);
  sessions.set(session, documentKey);
  const destroy = () => {
    // Never delivered now: the callback may already belong to the next note.
    session.close();
    window.removeEventListener("pagehide", flush);
    sessions.delete(session);
    editor.view.dom.removeEventListener("keydown", beforeShortcut, true);
    editor.view.dom.removeEventListener("contextmenu", beforeMenu, true);
    editor.destroy();
  };
  return { editor, destroy };
}

// An editor rebuilt under the user's hands (its note moved in the tree, say) keeps the focus,
// and the selection too when it shows the same document, so the next keys land in it.
interface FocusHandOver {
  doc: ProseMirrorNode;
  selection: ReturnType<Selection["toJSON"]>;
}

function focusHandOverOf(editor: Editor): FocusHandOver | null {
  if (editor.isDestroyed || !editor.view.hasFocus()) return null;
  return { doc: editor.state.doc, selection: editor.state.selection.toJSON() };
}

// Each editor has a schema of its own, so documents are compared by what they hold.
function sameDocument(a: ProseMirrorNode, b: ProseMirrorNode): boolean {
  return a.content.size === b.content.size && JSON.stringify(a.toJSON()) === JSON.stringify(b.toJSON());
}

// A note just opened takes the keys, caret at the start of its first text block (or at the end
// of a note just created), unless the user is in a dialog, the sidebar or any other control.
// No scrolling: the note shows its top.
function focusOpenedNote(editor: Editor, atEnd = false) {
  const held = document.activeElement;
  const free = held === null || held === document.body || held === document.documentElement;
  if (!editor.isEditable || !free || document.querySelector('[aria-modal="true"]')) return;
  const { view } = editor;
  view.focus();
  // The focus may have changed the state (the editor records it).
  const { state } = view;
  const place = atEnd
    ? (Selection.findFrom(state.doc.resolve(state.doc.content.size), -1, true) ?? Selection.atEnd(state.doc))
    : (Selection.findFrom(state.doc.resolve(0), 1, true) ?? Selection.atStart(state.doc));
  view.dispatch(state.tr.setSelection(place));
}

function takeFocus(editor: Editor, handOver: FocusHandOver) {
  const { state, view } = editor;
  // Focus first: WebKit puts the caret at the start of a contenteditable that gains focus.
  view.focus();
  if (!sameDocument(state.doc, handOver.doc)) return;
  view.dispatch(state.tr.setSelection(Selection.fromJSON(state.doc, handOver.selection)));
}

/**
 * The open note as an editable document; every change comes back as the whole Markdown. A
 * note too much for the editor opens as its plain text, and comes back as typed.
 */
export function NoteEditor(props: NoteEditorProps) {
  const { content, documentKey, onChange, editable = true } = props;
  // Measured once per document: the content is read only when a note opens.
  const decided = useRef<{ key: string; reason: HeavyNoteReason | null } | null>(null);
  if (decided.current?.key !== documentKey) decided.current = { key: documentKey, reason: heavyNoteReason(content) };
  const { reason } = decided.current;
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const shownRef = useRef<PlainTextView | null>(null);
  const onView = useCallback(
    (view: PlainTextView | null) => {
      if (shownRef.current) sessions.delete(shownRef.current);
      shownRef.current = view;
      if (view) sessions.set(view, documentKey);
    },
    [documentKey],
  );
  if (!reason) return <RichNoteEditor {...props} />;
  return (
    <PlainTextNote
      key={documentKey}
      content={content}
      reason={reason}
      editable={editable}
      onChange={(text) => onChangeRef.current?.(text, documentKey)}
      onView={onView}
    />
  );
}

function RichNoteEditor({
  content,
  documentKey,
  noteTitle = "",
  onChange,
  editable = true,
  slashItems,
  toolbar,
}: NoteEditorProps) {
  const { isDark } = useTheme();
  useCodeHighlightTheme(isDark);

  const [built, setBuilt] = useState<{ editor: Editor; id: number } | null>(null);
  const editor = built?.editor ?? null;
  const [mathRequest, setMathRequest] = useState<MathDialogRequest | null>(null);
  const paneRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef(content);
  contentRef.current = content;
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const editableRef = useRef(editable);
  editableRef.current = editable;
  const slashItemsRef = useRef(slashItems);
  slashItemsRef.current = slashItems;

  // The focus of an editor torn down while it had it, for the next one.
  const handOverRef = useRef<FocusHandOver | null>(null);
  const builtKeyRef = useRef(documentKey);

  // Built before the frame that mounts the editor is painted: the note shows in that frame,
  // with no frame of a placeholder before it.
  useLayoutEffect(() => {
    const key = documentKey;
    builtKeyRef.current = key;
    const next = buildEditor(
      key,
      contentRef.current,
      editableRef.current,
      (markdown) => onChangeRef.current?.(markdown, key),
      slashItemsRef.current,
    );
    setBuilt({ editor: next.editor, id: ++buildCount });
    return () => {
      handOverRef.current = focusHandOverOf(next.editor);
      setBuilt(null);
      setMathRequest(null);
      next.destroy();
    };
  }, [documentKey]);

  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (!editor || !pane || editor.isDestroyed) return;
    const host = editor.view.dom.parentElement;
    if (host && host.parentElement !== pane) {
      pane.appendChild(host);
      editor.view.updateRoot();
    }
    const handOver = handOverRef.current;
    handOverRef.current = null;
    if (takesCaretAtEnd(builtKeyRef.current)) focusOpenedNote(editor, true);
    else if (handOver) takeFocus(editor, handOver);
    else focusOpenedNote(editor);
  }, [editor]);

  // Also right after every build: the first report is the note's canonical text.
  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.setEditable(editable);
  }, [editor, editable]);

  useEffect(() => {
    if (!editor) return;
    const title = noteTitle;
    const getTitle = () => title;
    editorBridge.bindEditor(editor);
    editorBridge.getNoteTitle = getTitle;
    return () => {
      editorBridge.bindEditor(null);
      if (editorBridge.getNoteTitle === getTitle) editorBridge.getNoteTitle = null;
    };
  }, [editor, noteTitle]);

  useEffect(() => {
    const request = (next: MathDialogRequest) => setMathRequest(next);
    mathDialogBridge.requestMathDialog = request;
    return () => {
      if (mathDialogBridge.requestMathDialog === request) mathDialogBridge.requestMathDialog = null;
    };
  }, []);

  if (!editor) return <div className="editor-loading">{EDITOR_LOADING_TEXT}</div>;

  // A press on the pane around the text puts the cursor at the end of the note.
  const onPaneMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as Element;
    if (target.closest(".ProseMirror") || target.closest(MENU_SELECTOR)) return;
    event.preventDefault();
    finishOpening(editor);
    // Focus first, then place the cursor: WebKit puts the caret at the start of a
    // contenteditable when it gains focus, which would win over a selection set before.
    editor.view.focus();
    editor.view.dispatch(editor.state.tr.setSelection(Selection.atEnd(editor.state.doc)));
  };

  return (
    <div className="tiptap-editor-shell" key={built!.id}>
      {toolbar?.(editor)}
      <div ref={paneRef} className="tiptap-editor" onMouseDown={onPaneMouseDown}>
        <BlockBubbleMenu editor={editor} />
        <TableContextMenu editor={editor} />
      </div>
      <FormulaDialog
        open={mathRequest !== null}
        kind={mathRequest?.kind ?? "inline"}
        defaultLatex={mathRequest?.defaultLatex ?? ""}
        onClose={() => {
          setMathRequest(null);
          mathRequest?.onClose?.();
        }}
        onSubmit={(latex) => mathRequest?.onConfirm(latex)}
      />
    </div>
  );
}

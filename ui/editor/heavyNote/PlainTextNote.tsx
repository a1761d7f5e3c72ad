import { useEffect, useLayoutEffect, useRef } from "react";
import { heavyNoteNotice, type HeavyNoteReason } from "./limits";
import { PlainTextView } from "./plainTextView";
import "./heavyNote.css";

export interface PlainTextNoteProps {
  /** The note's text; read when the view is made. */
  content: string;
  reason: HeavyNoteReason;
  editable: boolean;
  /** The whole note, once typing pauses. */
  onChange: (text: string) => void;
  /** The view while it is mounted, for the text it holds back (null once it goes). */
  onView?: (view: PlainTextView | null) => void;
}

/** A note too much for the editor, as its plain text: editable, and written back as it is. */
export function PlainTextNote({ content, reason, editable, onChange, onView }: PlainTextNoteProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<PlainTextView | null>(null);
  const contentRef = useRef(content);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const onViewRef = useRef(onView);
  onViewRef.current = onView;
  const editableRef = useRef(editable);
  editableRef.current = editable;

  useLayoutEffect(() => {
    const view = new PlainTextView(hostRef.current!, contentRef.current, editableRef.current, (text) =>
      onChangeRef.current(text),
    );
    viewRef.current = view;
    onViewRef.current?.(view);
    // The first report is the note's canonical text, as the editor's is: here the text itself.
    onChangeRef.current(contentRef.current);
    const held = document.activeElement;
    if ((held === null || held === document.body) && editableRef.current) view.focus();
    const flush = () => view.flush();
    window.addEventListener("pagehide", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      onViewRef.current?.(null);
      viewRef.current = null;
      view.destroy();
    };
  }, []);

  useEffect(() => viewRef.current?.setEditable(editable), [editable]);

  return (
    <div className="tiptap-editor-shell heavy-note">
      <div className="heavy-note-notice" role="status">
        {heavyNoteNotice(reason)}
      </div>
      <div className="tiptap-editor heavy-note-pane">
        <div ref={hostRef} className="heavy-note-text" />
      </div>
    </div>
  );
}

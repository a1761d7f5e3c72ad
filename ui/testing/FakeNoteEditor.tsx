// A note editor for controller tests: a text area that, like the real editor, reports the
// note in its canonical form (here: without trailing blanks) once right after each build.
import { useEffect, useRef } from "react";

export interface FakeNoteEditorProps {
  documentKey: string;
  content: string;
  noteTitle?: string;
  onChange?: (markdown: string) => void;
  editable?: boolean;
}

export const canonicalOf = (text: string) => text.trimEnd();

function Built({ content, onChange, editable = true, noteTitle = "" }: FakeNoteEditorProps) {
  const initial = useRef(content);
  const report = useRef(onChange);
  report.current = onChange;
  useEffect(() => report.current?.(canonicalOf(initial.current)), []);
  return (
    <textarea
      className="prose-editor"
      aria-label={noteTitle}
      data-document={initial.current}
      defaultValue={initial.current}
      readOnly={!editable}
      onChange={(event) => report.current?.(event.target.value)}
    />
  );
}

export function FakeNoteEditor(props: FakeNoteEditorProps) {
  return <Built key={props.documentKey} {...props} />;
}

// A note editor for controller tests: a text area that, like the real editor, reports the
// note in its canonical form (here: without trailing blanks) once right after each build.
import { useEffect, useRef } from "react";

export interface FakeNoteEditorProps {
  documentKey: string;
  content: string;
  noteTitle?: string;
  onChange?: (markdown: string, documentKey: string) => void;
  editable?: boolean;
}

export const canonicalOf = (text: string) => text.trimEnd();

// The report of each editor built, in the order they were built: a test can make an editor
// report late, after its note was switched away from.
const reports: ((markdown: string) => void)[] = [];
export const lastBuiltReport = () => reports[reports.length - 1];
// What the editor holds back when a save asks for it: a test sets it.
export const heldBack = { take: null as (() => string | null | void) | null };
export const takeEditorText = () => heldBack.take?.() ?? null;
// How often an editor was drawn: the shell draws it again whenever the shell renders.
export const drawn = { count: 0 };

function Built({ documentKey, content, onChange, editable = true, noteTitle = "" }: FakeNoteEditorProps) {
  const initial = useRef(content);
  drawn.count += 1;
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const report = useRef((markdown: string) => onChangeRef.current?.(markdown, documentKey));
  useEffect(() => {
    reports.push(report.current);
    report.current(canonicalOf(initial.current));
  }, [documentKey]);
  return (
    <textarea
      className="prose-editor"
      aria-label={noteTitle}
      data-document={initial.current}
      defaultValue={initial.current}
      readOnly={!editable}
      onChange={(event) => report.current(event.target.value)}
    />
  );
}

export function FakeNoteEditor(props: FakeNoteEditorProps) {
  return <Built key={props.documentKey} {...props} />;
}

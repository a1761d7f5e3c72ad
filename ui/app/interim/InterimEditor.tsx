// Stands in for the rich-text editor until it is wired: a plain text area with the same
// properties, reporting its text once after each build as the editor does.
import { useEffect, useRef } from "react";

export interface InterimEditorProps {
  documentKey: string;
  content: string;
  noteTitle?: string;
  onChange?: (markdown: string) => void;
  editable?: boolean;
}

function Document({ content, onChange, editable = true, noteTitle = "" }: InterimEditorProps) {
  const initial = useRef(content);
  const report = useRef(onChange);
  report.current = onChange;
  useEffect(() => report.current?.(initial.current), []);
  return (
    <textarea
      className="interim-editor prose-editor"
      aria-label={noteTitle || "笔记"}
      defaultValue={initial.current}
      readOnly={!editable}
      spellCheck
      onChange={(event) => report.current?.(event.target.value)}
    />
  );
}

export function InterimEditor(props: InterimEditorProps) {
  return <Document key={props.documentKey} {...props} />;
}

import type { Editor } from "@tiptap/core";
import { act, render } from "@testing-library/react";
import { ThemeProvider } from "../../layout/ThemeProvider";
import { editorBridge } from "../editorBridge";
import { NoteEditor, type NoteEditorProps } from "../NoteEditor";

/** Resolves once the editor's changes so far are reported (they wait for a painted frame). */
export async function reportsDelivered() {
  await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

/** Renders a real note editor and hands back its editor once it is built. */
export async function renderNoteEditor(props: Partial<NoteEditorProps> = {}) {
  const onChange = props.onChange ?? (() => undefined);
  const full: NoteEditorProps = { content: "", documentKey: "a.md::1", ...props, onChange };
  const view = render(
    <ThemeProvider>
      <NoteEditor {...full} />
    </ThemeProvider>,
  );
  await act(async () => undefined);
  await reportsDelivered();
  const rerender = async (next: Partial<NoteEditorProps>) => {
    Object.assign(full, next);
    view.rerender(
      <ThemeProvider>
        <NoteEditor {...full} />
      </ThemeProvider>,
    );
    await act(async () => undefined);
    await reportsDelivered();
  };
  return { ...view, rerender, editor: () => editorBridge.editor as Editor };
}

// What the page shows over the note editor's text: the assistant's bar.
import type { Editor } from "@tiptap/core";
import { SelectionAiBar } from "../assistant/SelectionAiBar";

export const editorToolbar = (editor: Editor) => <SelectionAiBar editor={editor} />;

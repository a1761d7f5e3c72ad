// The assistant's toolbar over the editor; always offered, the controller answers for
// whether the assistant is set up.
import type { Editor } from "@tiptap/core";
import { useEffect, useState } from "react";
import { editorBridge, type SelectionState } from "../editor/editorBridge";
import { assistRequests } from "./assistRequests";
import { SelectionAiBarView } from "./SelectionAiBarView";
import "./assistant.css";

export interface SelectionAiBarProps {
  editor: Editor;
}

export function SelectionAiBar({ editor }: SelectionAiBarProps) {
  const [selection, setSelection] = useState<SelectionState>(editorBridge.selectionState);
  useEffect(() => editorBridge.subscribeSelection(setSelection), []);

  return (
    <SelectionAiBarView
      meta={selection.hasTextSelection ? `已选 ${selection.charCount} 字` : "全文"}
      onPress={(action) => {
        editor.commands.focus();
        assistRequests.trigger({ action, source: "selection" });
      }}
    />
  );
}

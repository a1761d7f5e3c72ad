// The assistant's toolbar over the editor; always offered, the controller answers for
// whether the assistant is set up.
import type { Editor } from "@tiptap/core";
import { useEffect, useState } from "react";
import { editorBridge, type SelectionState } from "../editor/editorBridge";
import { aiActions, CUSTOM_ACTION, CUSTOM_ACTION_LABEL } from "./aiActions";
import { assistRequests } from "./assistRequests";
import "./assistant.css";

const buttons = [
  ...aiActions.map(({ id, label }) => ({ id, label })),
  { id: CUSTOM_ACTION, label: CUSTOM_ACTION_LABEL },
];

export interface SelectionAiBarProps {
  editor: Editor;
}

export function SelectionAiBar({ editor }: SelectionAiBarProps) {
  const [selection, setSelection] = useState<SelectionState>(editorBridge.selectionState);
  useEffect(() => editorBridge.subscribeSelection(setSelection), []);

  return (
    <div className="selection-ai-bar" role="toolbar" aria-label="AI 快捷操作">
      <span className="selection-ai-bar-label">AI</span>
      <span className="selection-ai-bar-meta">
        {selection.hasTextSelection ? `已选 ${selection.charCount} 字` : "全文"}
      </span>
      <span className="selection-ai-bar-divider" aria-hidden="true" />
      {buttons.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          className="selection-ai-bar-btn"
          // Keeps the editor's selection: a press on the bar must not take the focus.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => {
            editor.commands.focus();
            assistRequests.trigger({ action: id, source: "selection" });
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

// The assistant's actions and how each one's answer enters the note.
import type { ApplyMode } from "./applyAiResult";

export interface AiAction {
  id: string;
  label: string;
  description: string;
  applyMode(hasSelection: boolean): ApplyMode;
}

const selectionOrDocument = (hasSelection: boolean): ApplyMode =>
  hasSelection ? "replace-selection" : "replace-document";

export const aiActions: readonly AiAction[] = [
  { id: "polish", label: "润色", description: "优化表达，保留结构与含义", applyMode: selectionOrDocument },
  { id: "summarize", label: "摘要", description: "生成要点摘要", applyMode: () => "append" },
  { id: "translate", label: "翻译", description: "译为简体中文", applyMode: selectionOrDocument },
];

export const CUSTOM_ACTION = "custom";
export const CUSTOM_ACTION_LABEL = "自定义";

export function findAiAction(id: string): AiAction | undefined {
  return aiActions.find((action) => action.id === id);
}

export function aiActionLabel(id: string): string {
  if (id === CUSTOM_ACTION) return CUSTOM_ACTION_LABEL;
  return findAiAction(id)?.label ?? id;
}

export function applyModeFor(action: string, hasSelection: boolean): ApplyMode {
  if (action === CUSTOM_ACTION) return hasSelection ? "replace-selection" : "insert-cursor";
  return findAiAction(action)?.applyMode(hasSelection) ?? "insert-cursor";
}

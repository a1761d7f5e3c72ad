// The steps of one assistant request that need no React: building the request from a
// trigger and the open note, and deciding whether an answer may still be applied.
import type { Editor } from "@tiptap/core";
import type { EditorBridge, EditorSnapshot } from "../editor/editorBridge";
import type { AiAssistTrigger } from "./assistRequests";
import type { ApplyMode } from "./applyAiResult";
import type { AiAssistRequest } from "../native/assistantCommands";
import { aiActionLabel, applyModeFor } from "./aiActions";

export const AI_DISABLED_MESSAGE = "请先在设置中启用 AI 功能";
export const AI_NO_KEY_MESSAGE = "请先在设置中配置 API Key";
export const AI_NO_NOTE_MESSAGE = "请先打开一篇笔记";
export const AI_NOTE_CHANGED_MESSAGE = "已切换到其他笔记，结果未应用";
export const AI_SELECTION_CHANGED_MESSAGE = "选区已变化，结果未应用";
export const SAVE_AS_SUMMARY_LABEL = "另存为摘要笔记";

// The open note a request was asked about, so that its answer goes nowhere else.
export interface AssistOrigin {
  editor: Editor | null;
  selection: string;
}

export interface PendingAiResult {
  title: string;
  content: string;
  model: string;
  applyMode: ApplyMode;
  useEditor: boolean;
  onExternalApply?: (text: string) => void;
  secondaryLabel?: string;
  origin: AssistOrigin | null;
}

export interface PreparedRequest {
  request: AiAssistRequest;
  applyMode: ApplyMode;
  origin: AssistOrigin | null;
}

export const busyTextOf = (action: string) => `AI ${aiActionLabel(action)}处理中…`;
export const resultTitleOf = (action: string) => `AI ${aiActionLabel(action)}结果`;

/** The request for a trigger, or the failure text when there is no note to ask about. */
export function prepareRequest(trigger: AiAssistTrigger, bridge: EditorBridge): PreparedRequest | string {
  let markdown: string;
  let snapshot: EditorSnapshot | null = null;
  if (trigger.markdown !== undefined) {
    markdown = trigger.markdown;
  } else {
    snapshot = bridge.getSnapshot();
    if (!snapshot) return AI_NO_NOTE_MESSAGE;
    markdown = snapshot.markdown;
  }
  const selection = trigger.selection || snapshot?.selection || "";
  const noteTitle = trigger.noteTitle || bridge.getNoteTitle?.() || "";
  const request: AiAssistRequest = { action: trigger.action, markdown };
  if (selection) request.selection = selection;
  if (trigger.instruction !== undefined) request.instruction = trigger.instruction;
  if (noteTitle) request.noteTitle = noteTitle;
  return {
    request,
    applyMode: applyModeFor(trigger.action, selection.trim() !== ""),
    origin: snapshot ? { editor: bridge.editor, selection: snapshot.selection } : null,
  };
}

/** Why an answer must not go into the note that is open now, or null when it may. */
export function refusalOf(result: PendingAiResult, bridge: EditorBridge, now: EditorSnapshot | null): string | null {
  if (!result.origin) return null;
  if (!now || bridge.editor !== result.origin.editor) return AI_NOTE_CHANGED_MESSAGE;
  if (result.applyMode === "replace-selection" && now.selection !== result.origin.selection) {
    return AI_SELECTION_CHANGED_MESSAGE;
  }
  return null;
}

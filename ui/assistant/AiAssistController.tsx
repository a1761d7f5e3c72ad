// Turns assistant requests raised anywhere in the page into one ai_assist call at a time,
// with the busy card, the instruction dialog, the result dialog and the failure dialog.
import { useCallback, useEffect, useRef, useState } from "react";
import { editorBridge } from "../editor/editorBridge";
import { assistRequests, type AiAssistTrigger } from "./assistRequests";
import { applyAiResult } from "./applyAiResult";
import { Modal } from "../layout/Modal";
import { aiAssist, loadAiConfig } from "../native/assistantCommands";
import { CUSTOM_ACTION } from "./aiActions";
import { AiInstructionDialog } from "./AiInstructionDialog";
import { AiResultDialog } from "./AiResultDialog";
import {
  AI_DISABLED_MESSAGE,
  AI_NO_KEY_MESSAGE,
  busyTextOf,
  prepareRequest,
  refusalOf,
  resultTitleOf,
  SAVE_AS_SUMMARY_LABEL,
  type PendingAiResult,
} from "./assistRequest";
import "./assistant.css";

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

function primaryLabelOf(result: PendingAiResult): string {
  if (result.useEditor) return "应用到笔记";
  return result.onExternalApply ? "创建摘要笔记" : "确定";
}

export function AiAssistController() {
  const [busyText, setBusyText] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [instructionOpen, setInstructionOpen] = useState(false);
  const [pending, setPending] = useState<PendingAiResult | null>(null);
  const [applyError, setApplyError] = useState<string | null>(null);
  const keptTriggerRef = useRef<AiAssistTrigger | null>(null);
  // Outside the render state so that a second request sees it at once.
  const busyRef = useRef(false);

  const runAssistRequest = useCallback(async (trigger: AiAssistTrigger) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setFailure(null);
    setBusyText(busyTextOf(trigger.action));
    try {
      const config = await loadAiConfig();
      if (!config.enabled) throw new Error(AI_DISABLED_MESSAGE);
      if (!config.hasApiKey) throw new Error(AI_NO_KEY_MESSAGE);
      const prepared = prepareRequest(trigger, editorBridge);
      if (typeof prepared === "string") throw new Error(prepared);
      const reply = await aiAssist(prepared.request);
      const useEditor = prepared.origin !== null;
      setApplyError(null);
      setPending({
        title: resultTitleOf(trigger.action),
        content: reply.content.trim(),
        model: reply.model,
        applyMode: prepared.applyMode,
        useEditor,
        onExternalApply: trigger.onExternalApply,
        secondaryLabel: useEditor && trigger.onExternalApply ? SAVE_AS_SUMMARY_LABEL : undefined,
        origin: prepared.origin,
      });
    } catch (reason) {
      setFailure(messageOf(reason));
    } finally {
      busyRef.current = false;
      setBusyText(null);
    }
  }, []);

  const handleAssistRequest = useCallback(
    (trigger: AiAssistTrigger) => {
      if (trigger.action === CUSTOM_ACTION && trigger.instruction === undefined) {
        keptTriggerRef.current = trigger;
        setInstructionOpen(true);
        return;
      }
      void runAssistRequest(trigger);
    },
    [runAssistRequest],
  );

  useEffect(() => {
    assistRequests.requestAssist = handleAssistRequest;
    return () => {
      if (assistRequests.requestAssist === handleAssistRequest) assistRequests.requestAssist = null;
    };
  }, [handleAssistRequest]);

  const closeInstruction = () => {
    keptTriggerRef.current = null;
    setInstructionOpen(false);
  };

  const submitInstruction = (instruction: string) => {
    const kept = keptTriggerRef.current;
    keptTriggerRef.current = null;
    setInstructionOpen(false);
    if (kept) void runAssistRequest({ ...kept, instruction });
  };

  const closeResult = () => {
    setPending(null);
    setApplyError(null);
  };

  // A fresh snapshot: the answer goes in at the selection the note has now, provided it is
  // still the note (and the selection) the request was about.
  const applyAssistResult = (result: PendingAiResult) => {
    const snapshot = editorBridge.getSnapshot();
    if (result.content) {
      const refusal = refusalOf(result, editorBridge, snapshot);
      if (refusal) {
        setApplyError(refusal);
        return;
      }
      if (snapshot && result.useEditor)
        snapshot.edit((editor) => applyAiResult(editor, result.content, result.applyMode));
    }
    closeResult();
  };

  const primary = () => {
    if (!pending) return;
    if (pending.useEditor) {
      applyAssistResult(pending);
      return;
    }
    pending.onExternalApply?.(pending.content);
    closeResult();
  };

  const secondary = () => {
    if (!pending) return;
    pending.onExternalApply?.(pending.content);
    closeResult();
  };

  return (
    <>
      <AiInstructionDialog open={instructionOpen} onClose={closeInstruction} onSubmit={submitInstruction} />
      <AiResultDialog
        open={pending !== null}
        title={pending?.title ?? ""}
        content={pending?.content ?? ""}
        model={pending?.model ?? ""}
        primaryLabel={pending ? primaryLabelOf(pending) : undefined}
        secondaryLabel={pending?.secondaryLabel}
        error={applyError}
        onClose={closeResult}
        onPrimary={primary}
        onSecondary={secondary}
      />
      <Modal
        open={failure !== null}
        onClose={() => setFailure(null)}
        overlayClassName="ai-dialog-overlay"
        labelledBy="ai-failure-title"
      >
        <h2 id="ai-failure-title" className="modal-title">
          AI 请求失败
        </h2>
        <p className="confirm-delete-message">{failure}</p>
        <div className="modal-actions">
          <button type="button" className="btn btn-primary" onClick={() => setFailure(null)}>
            知道了
          </button>
        </div>
      </Modal>
      {busyText !== null && (
        <div className="ai-assist-loading" role="status" aria-live="polite">
          <div className="ai-assist-loading-card">{busyText}</div>
        </div>
      )}
    </>
  );
}

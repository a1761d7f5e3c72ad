import { useMemo } from "react";
import { Modal } from "../layout/Modal";
import "./assistant.css";

// A text area lays out all of its text at once: a long answer (the service may send tens of
// megabytes) would hold the window for a minute. It shows the answer's beginning; applying it
// still takes the whole answer.
export const MAX_PREVIEW_CHARS = 100_000;
export const previewCutNotice = (length: number, shown = MAX_PREVIEW_CHARS) =>
  `结果过长（${length} 个字符），此处只显示前 ${shown} 个字符，应用时使用完整结果`;

export function previewOf(content: string): string {
  if (content.length <= MAX_PREVIEW_CHARS) return content;
  let end = MAX_PREVIEW_CHARS;
  const last = content.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1; // not half a character
  return content.slice(0, end);
}

export interface AiResultDialogProps {
  open: boolean;
  title: string;
  content: string;
  model: string;
  primaryLabel?: string;
  secondaryLabel?: string;
  // Why the answer was not applied; the dialog stays open so the text can still be copied.
  error?: string | null;
  onClose: () => void;
  onPrimary?: () => void;
  onSecondary?: () => void;
}

export function AiResultDialog({
  open,
  title,
  content,
  model,
  primaryLabel = "应用到笔记",
  secondaryLabel,
  error,
  onClose,
  onPrimary,
  onSecondary,
}: AiResultDialogProps) {
  const preview = useMemo(() => previewOf(content), [content]);
  return (
    <Modal
      open={open}
      onClose={onClose}
      overlayClassName="ai-dialog-overlay"
      panelClassName="modal-panel-wide ai-result-dialog"
      labelledBy="ai-result-title"
    >
      <h2 id="ai-result-title" className="modal-title">
        {title}
      </h2>
      {model && <p className="modal-hint">模型：{model}</p>}
      <textarea className="modal-textarea ai-result-preview" rows={12} readOnly value={preview} aria-label="结果" />
      {preview.length < content.length && (
        <p className="modal-hint ai-result-cut">{previewCutNotice(content.length)}</p>
      )}
      {error && (
        <p className="ai-result-error" role="alert">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          关闭
        </button>
        {secondaryLabel && onSecondary && (
          <button type="button" className="btn btn-secondary" onClick={onSecondary}>
            {secondaryLabel}
          </button>
        )}
        {onPrimary && (
          <button type="button" className="btn btn-primary" onClick={onPrimary}>
            {primaryLabel}
          </button>
        )}
      </div>
    </Modal>
  );
}

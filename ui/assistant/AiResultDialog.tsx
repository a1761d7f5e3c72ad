import { Modal } from "../layout/Modal";
import "./assistant.css";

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
      <textarea className="modal-textarea ai-result-preview" rows={12} readOnly value={content} aria-label="结果" />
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

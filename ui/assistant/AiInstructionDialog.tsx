import { useEffect, useRef, useState } from "react";
import { Modal } from "../layout/Modal";
import "./assistant.css";

export interface AiInstructionDialogProps {
  open: boolean;
  onClose: () => void;
  onSubmit: (instruction: string) => void;
}

export function AiInstructionDialog({ open, onClose, onSubmit }: AiInstructionDialogProps) {
  const [text, setText] = useState("");
  const fieldRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (!open) return;
    setText("");
    fieldRef.current?.focus();
  }, [open]);

  const instruction = text.trim();
  const submit = () => {
    if (!instruction) return;
    onSubmit(instruction);
    onClose();
  };

  return (
    <Modal open={open} onClose={onClose} overlayClassName="ai-dialog-overlay" labelledBy="ai-instruction-title">
      <h2 id="ai-instruction-title" className="modal-title">
        AI 自定义指令
      </h2>
      <p className="modal-hint">描述你想对当前笔记或选区做的处理</p>
      <textarea
        ref={fieldRef}
        className="modal-textarea ai-custom-textarea"
        rows={4}
        placeholder="例如：把选中的内容改成更口语化的攻略说明"
        aria-label="指令"
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      <div className="modal-actions">
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          取消
        </button>
        <button type="button" className="btn btn-primary" onClick={submit} disabled={!instruction}>
          开始处理
        </button>
      </div>
    </Modal>
  );
}

import { useEffect, useRef, useState } from "react";
import { Modal } from "../layout/Modal";
import "./noteDialogs.css";

// "a", "a、b、c", or "a、b 等 5 篇笔记".
export function deleteNamesText(names: string[]): string {
  if (names.length <= 3) return names.join("、");
  return `${names.slice(0, 2).join("、")} 等 ${names.length} 篇笔记`;
}

export interface ConfirmDeleteDialogProps {
  open: boolean;
  fileNames: string[];
  onClose: () => void;
  onConfirm: () => void;
}

export function ConfirmDeleteDialog({ open, fileNames, onClose, onConfirm }: ConfirmDeleteDialogProps) {
  // 0: cancel, 1: delete. Only the arrow keys change what Enter does: a delete cannot be
  // undone, so it takes an arrow key or a click, never a Tab that wandered onto its button.
  const [choice, setChoice] = useState(0);
  const choiceRef = useRef(0);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const deleteRef = useRef<HTMLButtonElement>(null);
  const handlers = useRef({ onClose, onConfirm });
  handlers.current = { onClose, onConfirm };

  const choose = (next: number) => {
    choiceRef.current = next;
    setChoice(next);
    (next === 1 ? deleteRef : cancelRef).current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    choose(0);
    const onKey = (event: KeyboardEvent) => {
      switch (event.key) {
        case "Escape":
          event.preventDefault();
          handlers.current.onClose();
          break;
        case "ArrowRight":
          event.preventDefault();
          choose(1);
          break;
        case "ArrowLeft":
          event.preventDefault();
          choose(0);
          break;
        case "Enter":
          event.preventDefault();
          if (choiceRef.current === 1) handlers.current.onConfirm();
          handlers.current.onClose();
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  const count = fileNames.length;
  return (
    <Modal
      open={open}
      onClose={onClose}
      panelClassName="confirm-delete-panel"
      labelledBy="confirm-delete-title"
      closeOnEscape={false}
    >
      <h2 className="modal-title" id="confirm-delete-title">
        确认删除
      </h2>
      <p className="confirm-delete-text">
        确定要删除「<strong>{deleteNamesText(fileNames)}</strong>」吗？删除后无法恢复。
      </p>
      <div className="modal-actions">
        <button
          ref={cancelRef}
          type="button"
          className="btn btn-secondary"
          data-chosen={choice === 0 ? "true" : undefined}
          onClick={onClose}
        >
          取消
        </button>
        <button
          ref={deleteRef}
          type="button"
          className="btn btn-danger"
          data-chosen={choice === 1 ? "true" : undefined}
          onClick={() => {
            onConfirm();
            onClose();
          }}
        >
          {count > 1 ? `删除 (${count})` : "删除"}
        </button>
      </div>
    </Modal>
  );
}

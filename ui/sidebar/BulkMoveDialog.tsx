import { useEffect, useRef } from "react";
import { Modal } from "../layout/Modal";
import { folderOptionLabel, ROOT_LABEL } from "./treeView";
import type { FolderOption } from "./types";
import { FolderGlyph } from "./glyphs";

export interface BulkMoveDialogProps {
  open: boolean;
  count: number;
  folders: FolderOption[];
  onClose: () => void;
  onMove: (targetFolder: string) => void;
}

export function BulkMoveDialog({ open, count, folders, onClose, onMove }: BulkMoveDialogProps) {
  const firstRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (open) firstRef.current?.focus();
  }, [open]);
  const targets: FolderOption[] = [{ relative: "", label: ROOT_LABEL, depth: 0 }, ...folders];
  return (
    <Modal open={open} onClose={onClose} panelClassName="modal-panel-wide bulk-move-panel" labelledBy="bulk-move-title">
      <h2 className="modal-title" id="bulk-move-title">
        移动 {count} 篇笔记
      </h2>
      <p className="modal-hint">选择目标分类，所有选中笔记将移动到该位置。</p>
      <ul className="bulk-move-list">
        {targets.map((target, at) => (
          <li key={target.relative === "" ? "/" : target.relative}>
            <button
              ref={at === 0 ? firstRef : undefined}
              type="button"
              className="bulk-move-item"
              style={{ paddingLeft: 12 + 14 * target.depth }}
              title={target.relative || ROOT_LABEL}
              onClick={() => onMove(target.relative)}
            >
              <span className="file-context-menu-move-icon" aria-hidden="true">
                <FolderGlyph />
              </span>
              {folderOptionLabel(target)}
            </button>
          </li>
        ))}
      </ul>
      <div className="modal-actions">
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          取消
        </button>
      </div>
    </Modal>
  );
}

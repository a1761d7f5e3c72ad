import { useEffect, useRef } from "react";
import { Modal } from "../layout/Modal";
import "./noteDialogs.css";
import "./diskChangeDialog.css";

export type DiskChangeKind = "changed" | "missing" | "vaultMissing";

export const DISK_CHANGE_TITLES: Record<DiskChangeKind, string> = {
  changed: "笔记已在其他程序中修改",
  missing: "笔记文件已不在原处",
  vaultMissing: "笔记库文件夹已不存在",
};

export interface DiskChangeDialogProps {
  kind: DiskChangeKind | null;
  noteName: string;
  vaultName: string;
  // While a choice is carried out: no second one.
  busy?: boolean;
  // changed
  onKeepMine: () => void;
  onTakeFile: () => void;
  // missing
  onWriteBack: () => void;
  onSaveCopy: () => void;
  // missing, vaultMissing: the text stays in the editor, nothing is written
  onClose: () => void;
}

// Asked when the open note's file changed behind the program's back. Whatever the user does
// not keep is saved as a copy beside the note, so no choice loses text.
export function DiskChangeDialog({ kind, noteName, vaultName, busy = false, ...on }: DiskChangeDialogProps) {
  // A change on both sides needs an answer: neither Escape nor the backdrop closes it.
  const close = kind === "changed" ? () => undefined : on.onClose;
  // The question comes unasked, often while the user types: the focus leaves the editor for
  // the title, so that further keys stop changing the text behind it and Tab reaches the
  // choices, while an Enter typed on does not pick one.
  const titleRef = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (kind) titleRef.current?.focus();
  }, [kind]);
  return (
    <Modal
      open={kind !== null}
      onClose={close}
      panelClassName="confirm-delete-panel disk-change-panel"
      labelledBy="disk-change-title"
      closeOnEscape={kind !== "changed"}
    >
      {kind && (
        <>
          <h2 className="modal-title" id="disk-change-title" tabIndex={-1} ref={titleRef}>
            {DISK_CHANGE_TITLES[kind]}
          </h2>
          {kind === "changed" && (
            <p className="confirm-delete-text">
              「<strong>{noteName}</strong>」已被其他程序修改，而这里还有未保存的更改。请选择保留哪一份；{""}
              没有保留的那一份会另存为副本，放在这篇笔记旁边，不会丢失。
            </p>
          )}
          {kind === "missing" && (
            <p className="confirm-delete-text">
              「<strong>{noteName}</strong>」已被其他程序删除或移走。编辑器中的文字仍然保留，在你选择之前不会写入磁盘。
            </p>
          )}
          {kind === "vaultMissing" && (
            <p className="confirm-delete-text">
              笔记库文件夹「<strong>{vaultName}</strong>」已被移走或删除。编辑器中的文字仍然保留，{""}
              程序不会自动重新创建笔记库；可以先复制文字，或在侧栏中切换笔记库。切换笔记库或退出时，{""}
              这些文字会保存到程序自己的数据文件夹中，并告诉你文件的位置。
            </p>
          )}
          <div className="modal-actions">
            {kind === "changed" && (
              <>
                <button type="button" disabled={busy} className="btn btn-secondary" onClick={on.onTakeFile}>
                  采用文件中的内容
                </button>
                <button type="button" disabled={busy} className="btn btn-primary" onClick={on.onKeepMine}>
                  保留我的修改
                </button>
              </>
            )}
            {kind === "missing" && (
              <>
                <button type="button" disabled={busy} className="btn btn-secondary" onClick={on.onClose}>
                  暂不保存
                </button>
                <button type="button" disabled={busy} className="btn btn-secondary" onClick={on.onSaveCopy}>
                  另存为副本
                </button>
                <button type="button" disabled={busy} className="btn btn-primary" onClick={on.onWriteBack}>
                  写回原位置
                </button>
              </>
            )}
            {kind === "vaultMissing" && (
              <button type="button" disabled={busy} className="btn btn-primary" onClick={on.onClose}>
                知道了
              </button>
            )}
          </div>
        </>
      )}
    </Modal>
  );
}

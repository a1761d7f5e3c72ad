// The three dialogs that ask for a name: a new note, a new category, a note's new name.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Modal } from "../layout/Modal";
import "./noteDialogs.css";

export const ROOT_FOLDER_LABEL = "根目录";

// The typed note name without blanks around it and without one trailing ".md" (any case).
export function noteNameOf(text: string): string {
  const trimmed = text.trim();
  return trimmed.toLowerCase().endsWith(".md") ? trimmed.slice(0, -3) : trimmed;
}

function FolderIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M1.5 3.5h4.2l1.5 1.6h7.3v7.4a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z" fill="currentColor" />
    </svg>
  );
}

interface NameDialogText {
  titleId: string;
  title: string;
  hint: string;
  locationLabel: string;
  fieldName?: string;
  placeholder: string;
  suffix?: string;
  submitLabel: string;
}

interface NameDialogProps {
  open: boolean;
  location: string;
  // The text the field starts with at each opening, and whether it is selected then.
  initialName: string;
  selectInitial: boolean;
  clean: (text: string) => string;
  text: NameDialogText;
  onClose: () => void;
  onSubmit: (name: string) => void;
}

function NameDialog({ open, location, initialName, selectInitial, clean, text, onClose, onSubmit }: NameDialogProps) {
  const [name, setName] = useState(initialName);
  const inputRef = useRef<HTMLInputElement>(null);

  // Each opening (and a new proposed name while open) starts from the proposed name.
  const [shownFor, setShownFor] = useState({ open, initialName });
  if (shownFor.open !== open || shownFor.initialName !== initialName) {
    setShownFor({ open, initialName });
    if (open) setName(initialName);
  }

  useEffect(() => {
    if (!open) return;
    const input = inputRef.current;
    if (!input) return;
    input.focus();
    if (selectInitial) input.select();
  }, [open, initialName, selectInitial]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const cleaned = clean(name);
    if (cleaned === "") return;
    onSubmit(cleaned);
    onClose();
  };

  return (
    <Modal open={open} onClose={onClose} labelledBy={text.titleId}>
      <form onSubmit={submit} noValidate>
        <h2 className="modal-title" id={text.titleId}>
          {text.title}
        </h2>
        <p className="modal-hint">{text.hint}</p>
        <div className="modal-location">
          <span className="modal-location-icon">
            <FolderIcon />
          </span>
          <div className="modal-location-text">
            <span className="modal-location-label">{text.locationLabel}</span>
            <span className="modal-location-value">{location || ROOT_FOLDER_LABEL}</span>
          </div>
        </div>
        <div className="modal-input-group">
          <input
            ref={inputRef}
            type="text"
            name={text.fieldName}
            placeholder={text.placeholder}
            autoComplete="off"
            spellCheck={false}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          {text.suffix && <span className="modal-input-ext">{text.suffix}</span>}
        </div>
        <div className="modal-actions">
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary">
            {text.submitLabel}
          </button>
        </div>
      </form>
    </Modal>
  );
}

const newNoteText: NameDialogText = {
  titleId: "new-note-title",
  title: "新建笔记",
  hint: "输入笔记名称，确认后将创建新笔记",
  locationLabel: "保存至",
  fieldName: "filename",
  placeholder: "请输入笔记名称",
  suffix: ".md",
  submitLabel: "创建",
};

const newFolderText: NameDialogText = {
  titleId: "new-folder-title",
  title: "新建分类",
  hint: "输入新的分类名称",
  locationLabel: "创建至",
  fieldName: "foldername",
  placeholder: "请输入分类名称",
  submitLabel: "创建",
};

const renameText: NameDialogText = {
  titleId: "rename-note-title",
  title: "重命名",
  hint: "仅更改文件名，不会改变所在分类",
  locationLabel: "所在位置",
  placeholder: "请输入笔记名称",
  suffix: ".md",
  submitLabel: "确定",
};

export interface NewNoteDialogProps {
  open: boolean;
  folderPath?: string;
  defaultName?: string;
  onClose: () => void;
  onSubmit: (name: string) => void;
}

export function NewNoteDialog({
  open,
  folderPath = "",
  defaultName = "未命名",
  onClose,
  onSubmit,
}: NewNoteDialogProps) {
  return (
    <NameDialog
      open={open}
      location={folderPath}
      initialName={defaultName}
      selectInitial
      clean={noteNameOf}
      text={newNoteText}
      onClose={onClose}
      onSubmit={onSubmit}
    />
  );
}

export interface NewFolderDialogProps {
  open: boolean;
  parentPath?: string;
  onClose: () => void;
  onSubmit: (name: string) => void;
}

export function NewFolderDialog({ open, parentPath = "", onClose, onSubmit }: NewFolderDialogProps) {
  return (
    <NameDialog
      open={open}
      location={parentPath}
      initialName=""
      selectInitial={false}
      clean={(text) => text.trim()}
      text={newFolderText}
      onClose={onClose}
      onSubmit={onSubmit}
    />
  );
}

export interface RenameNoteDialogProps {
  open: boolean;
  folderPath?: string;
  defaultName: string;
  onClose: () => void;
  onSubmit: (name: string) => void;
}

export function RenameNoteDialog({ open, folderPath = "", defaultName, onClose, onSubmit }: RenameNoteDialogProps) {
  return (
    <NameDialog
      open={open}
      location={folderPath}
      initialName={defaultName}
      selectInitial
      clean={noteNameOf}
      text={renameText}
      onClose={onClose}
      onSubmit={onSubmit}
    />
  );
}

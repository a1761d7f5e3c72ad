import { useEffect, useRef, useState } from "react";
import { Modal } from "../layout/Modal";
import type { VaultFileEntry } from "../native/types";
import "./noteDialogs.css";

export const QUICK_OPEN_LIMIT = 20;

// The notes whose vault-relative path holds the query (any letter case), in the given order.
export function quickOpenMatches(files: VaultFileEntry[], query: string): VaultFileEntry[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return files.slice(0, QUICK_OPEN_LIMIT);
  const found: VaultFileEntry[] = [];
  for (const file of files) {
    if (!file.relative.toLowerCase().includes(needle)) continue;
    found.push(file);
    if (found.length === QUICK_OPEN_LIMIT) break;
  }
  return found;
}

export interface QuickOpenProps {
  files: VaultFileEntry[];
  open: boolean;
  onClose: () => void;
  onSelect: (path: string) => void;
}

export function QuickOpen({ files, open, onClose, onSelect }: QuickOpenProps) {
  const [query, setQuery] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) inputRef.current?.focus();
    else setQuery("");
  }, [open]);

  const matches = open ? quickOpenMatches(files, query) : [];
  return (
    <Modal open={open} onClose={onClose} overlayClassName="quick-open-overlay" panelClassName="quick-open-panel">
      <input
        ref={inputRef}
        className="quick-open-input"
        type="text"
        placeholder="输入关键词搜索笔记…"
        autoComplete="off"
        spellCheck={false}
        aria-label="搜索笔记"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="quick-open-list">
        {matches.length === 0 ? (
          <div className="quick-open-empty">未找到匹配的笔记</div>
        ) : (
          matches.map((file) => (
            <button
              key={file.path}
              type="button"
              className="quick-open-item"
              title={file.path}
              onClick={() => {
                onSelect(file.path);
                onClose();
              }}
            >
              {file.relative}
            </button>
          ))
        )}
      </div>
    </Modal>
  );
}

// Stands in for the sidebar until it is wired: the vault, its notes and the main buttons.
import { collectTreeFiles } from "../../sidebar/tree";
import type { VaultTreeNode } from "../../sidebar/types";

export interface InterimSidebarProps {
  vaultName: string;
  fileTree: VaultTreeNode[];
  activePath: string;
  isDirty: boolean;
  isLoading: boolean;
  isSaving: boolean;
  error: string | null;
  onSelectFile: (path: string) => void;
  onCreateNote: () => void;
  onChangeVault: () => void;
  onSave: () => void;
}

export function InterimSidebar(props: InterimSidebarProps) {
  const disabled = props.isLoading || props.isSaving;
  return (
    <div className="sidebar">
      <div className="sidebar-vault">
        <span className="sidebar-vault-name" title={props.vaultName}>
          {props.vaultName}
        </span>
        <button type="button" onClick={props.onChangeVault} disabled={disabled}>
          更换目录
        </button>
        <button type="button" onClick={props.onCreateNote} disabled={disabled}>
          新建笔记
        </button>
        <button type="button" onClick={props.onSave} disabled={disabled || !props.activePath}>
          保存
        </button>
      </div>
      <ul className="file-tree">
        {collectTreeFiles(props.fileTree).map((file) => (
          <li key={file.path}>
            <button
              type="button"
              className={file.path === props.activePath ? "file-tree-row-file active" : "file-tree-row-file"}
              data-tree-file-path={file.path}
              onClick={() => props.onSelectFile(file.path)}
            >
              {file.relative}
            </button>
          </li>
        ))}
      </ul>
      {props.error && <p className="sidebar-error">{props.error}</p>}
    </div>
  );
}

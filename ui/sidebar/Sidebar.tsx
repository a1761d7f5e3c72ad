// The left pane: brand, vault block with its buttons, the vault tree and the error line. It
// changes nothing itself; every action is a request to the controller.
import type { ReactNode, Ref } from "react";
import { FileTree } from "./FileTree";
import type { TreeDragItem, TreeDropTarget, VaultTreeNode } from "./types";
import "./sidebar.css";
import "./fileTree.css";

export interface SidebarProps {
  vaultName: string;
  fileTree: VaultTreeNode[];
  // False until the vault's listing has answered: an empty tree is then no empty vault yet.
  treeListed?: boolean;
  activePath: string;
  isDirty: boolean;
  isLoading: boolean;
  isSaving: boolean;
  error: string | null;
  onSelectFile: (path: string) => void;
  onCreateNote: () => void;
  onCreateFolder: () => void;
  onCreateInFolder: (folderRelative: string) => void;
  onCreateSubfolder: (folderRelative: string) => void;
  onMoveFile: (path: string, targetFolder: string) => void;
  onMoveFiles: (paths: string[], targetFolder: string) => void;
  onTreeDrop: (item: TreeDragItem, target: TreeDropTarget) => void;
  onDeleteFiles: (paths: string[]) => void;
  onRenameFile: (path: string, relative: string) => void;
  onChangeVault: () => void;
  onSave: () => void;
  onImportStructured: () => void;
  onAiSummarize?: (path: string, relative: string) => void;
  aiAvailable?: boolean;
}

export interface SidebarSectionProps {
  title: string;
  action?: ReactNode;
  className?: string;
  bodyRef?: Ref<HTMLDivElement>;
  children?: ReactNode;
}

export function SidebarSection({ title, action, className, bodyRef, children }: SidebarSectionProps) {
  return (
    <section className={className ? `sidebar-block ${className}` : "sidebar-block"}>
      <div className="section-head">
        <h2 className="section-title">{title}</h2>
        {action}
      </div>
      <div className="section-body" ref={bodyRef}>
        {children}
      </div>
    </section>
  );
}

export function Sidebar({
  vaultName,
  fileTree,
  treeListed = true,
  activePath,
  isDirty,
  isLoading,
  isSaving,
  error,
  onSelectFile,
  onCreateNote,
  onCreateFolder,
  onCreateInFolder,
  onCreateSubfolder,
  onMoveFile,
  onMoveFiles,
  onTreeDrop,
  onDeleteFiles,
  onRenameFile,
  onChangeVault,
  onSave,
  onImportStructured,
  onAiSummarize,
  aiAvailable = false,
}: SidebarProps) {
  const busy = isLoading || isSaving;
  return (
    <div className="sidebar">
      <div className="sidebar-brand-block">
        <div className="sidebar-header">
          <img className="app-logo" src="/logo.png" width={48} height={48} alt="" aria-hidden="true" />
          <div className="sidebar-brand">
            <h1 className="app-title">Scrivlet</h1>
            <p className="app-subtitle">Inkforge</p>
          </div>
        </div>
      </div>

      <SidebarSection
        title="笔记目录"
        action={
          <button type="button" className="btn-link" disabled={busy} onClick={onChangeVault}>
            更换目录
          </button>
        }
      >
        <div className="vault-path" title={vaultName}>
          {vaultName}
        </div>
        <div className="sidebar-action-bar">
          <button
            type="button"
            className="btn btn-primary"
            title="新建笔记（Ctrl+N）"
            disabled={busy}
            onClick={onCreateNote}
          >
            新建笔记
          </button>
          <div className="sidebar-action-grid">
            <button
              type="button"
              className="btn btn-secondary"
              title="新建分类"
              disabled={busy}
              onClick={onCreateFolder}
            >
              新建分类
            </button>
            <button
              type="button"
              className="btn btn-secondary"
              title="导入 txt / Word / 表格等文件，整理为 Markdown 笔记"
              disabled={busy}
              onClick={onImportStructured}
            >
              导入整理
            </button>
            <button
              type="button"
              className={isDirty ? "btn btn-secondary btn-save is-dirty" : "btn btn-secondary btn-save"}
              title={isDirty ? "有未保存的更改（Ctrl+S）" : "已全部保存"}
              disabled={busy || activePath === ""}
              onClick={onSave}
            >
              保存
              {isDirty && <span className="btn-save-dot" aria-hidden="true" />}
            </button>
          </div>
        </div>
      </SidebarSection>

      <SidebarSection title="笔记库" className="sidebar-tree-section">
        {fileTree.length > 0 ? (
          <FileTree
            nodes={fileTree}
            activePath={activePath}
            onSelect={onSelectFile}
            onCreateInFolder={onCreateInFolder}
            onCreateSubfolder={onCreateSubfolder}
            onMoveFile={onMoveFile}
            onMoveFiles={onMoveFiles}
            onTreeDrop={onTreeDrop}
            onDeleteFiles={onDeleteFiles}
            onRenameFile={onRenameFile}
            onAiSummarize={onAiSummarize}
            aiAvailable={aiAvailable}
          />
        ) : treeListed ? (
          <div className="sidebar-empty">
            <p className="placeholder-title">暂无笔记</p>
            <p className="placeholder-hint">点击「新建笔记」或「新建分类」开始使用</p>
          </div>
        ) : null}
      </SidebarSection>

      {error ? (
        <div className="sidebar-error" role="alert">
          {error}
        </div>
      ) : null}
    </div>
  );
}

import { useSyncExternalStore, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { StatusBanner, type StatusBannerState } from "./StatusBanner";
import { SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH } from "./sidebarWidth";
import { isEditWaiting, statusWithWaitingEdit, subscribeEditWaiting } from "./toolbarStatus";

export const EDITOR_LOADING_TEXT = "正在加载笔记…";

// What is being dragged over the window from the desktop.
export type FileDropKind = "markdown" | "structured" | "mixed";

export function fileDropLabel(kind: FileDropKind | null): string {
  switch (kind) {
    case "structured":
      return "松开以整理导入为 Markdown 笔记";
    case "mixed":
      return "松开以导入文件（Markdown 直接导入，其他文件可选整理方式）";
    default:
      return "松开以导入 Markdown 到笔记库";
  }
}

export function FileDropOverlay({ kind }: { kind: FileDropKind | null }) {
  return (
    <div className="app-file-drop-overlay" aria-hidden="true">
      <p className="app-file-drop-label">{fileDropLabel(kind)}</p>
    </div>
  );
}

export interface SidebarResizeHandleProps {
  width: number;
  onPointerDown: (event: ReactPointerEvent<Element>) => void;
}

export function SidebarResizeHandle({ width, onPointerDown }: SidebarResizeHandleProps) {
  return (
    <div
      className="sidebar-resize-handle"
      role="separator"
      aria-orientation="vertical"
      aria-label="调整侧边栏宽度"
      aria-valuemin={SIDEBAR_MIN_WIDTH}
      aria-valuemax={SIDEBAR_MAX_WIDTH}
      aria-valuenow={width}
      onPointerDown={onPointerDown}
    />
  );
}

export interface EditorToolbarProps {
  status: string;
  onOpenSettings: () => void;
  // The help button and the theme toggle, after the settings button.
  actions?: ReactNode;
}

export function EditorToolbar({ status: given, onOpenSettings, actions }: EditorToolbarProps) {
  const waiting = useSyncExternalStore(subscribeEditWaiting, isEditWaiting);
  const status = statusWithWaitingEdit(given, waiting);
  return (
    <header className="editor-toolbar">
      <span className="toolbar-status" title={status}>
        {status}
      </span>
      <div className="toolbar-actions">
        <button type="button" className="toolbar-icon-btn" title="设置" aria-label="设置" onClick={onOpenSettings}>
          ⚙
        </button>
        {actions}
      </div>
    </header>
  );
}

export interface ShellLayoutProps {
  sidebarWidth: number;
  startResize: (event: ReactPointerEvent<Element>) => void;
  sidebar?: ReactNode;
  toolbarStatus: string;
  onOpenSettings: () => void;
  toolbarActions?: ReactNode;
  banner: StatusBannerState | null;
  onDismissBanner: () => void;
  // The note editor once it is ready; null shows the loading placeholder.
  editor: ReactNode | null;
  fileDropActive?: boolean;
  fileDropKind?: FileDropKind | null;
  // Every dialog, each rendering nothing while closed; the assistant's controller last.
  dialogs?: ReactNode;
}

export function ShellLayout({
  sidebarWidth,
  startResize,
  sidebar,
  toolbarStatus,
  onOpenSettings,
  toolbarActions,
  banner,
  onDismissBanner,
  editor,
  fileDropActive = false,
  fileDropKind = null,
  dialogs,
}: ShellLayoutProps) {
  return (
    <div className="app-shell">
      {fileDropActive && <FileDropOverlay kind={fileDropKind} />}
      <aside className="sidebar-pane" style={{ width: sidebarWidth }}>
        {sidebar}
        <SidebarResizeHandle width={sidebarWidth} onPointerDown={startResize} />
      </aside>
      <main className="editor-pane">
        <EditorToolbar status={toolbarStatus} onOpenSettings={onOpenSettings} actions={toolbarActions} />
        <StatusBanner status={banner} onDismiss={onDismissBanner} />
        {editor ?? <div className="editor-loading">{EDITOR_LOADING_TEXT}</div>}
      </main>
      {dialogs}
    </div>
  );
}

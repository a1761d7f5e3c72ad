import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { fileNameOf } from "./tree";
import { clampMenuPosition, folderOptionLabel, locationText, moveTargetsFor } from "./treeView";
import type { FolderOption } from "./types";
import { FolderGlyph } from "./glyphs";

export const AI_SUMMARY_AVAILABLE_TIP = "生成摘要并创建新笔记";
export const AI_SUMMARY_UNAVAILABLE_TIP = "请先在设置中启用 AI 并配置 API Key";

// A menu at the pointer, kept inside the window once laid out; it closes on a pointer-down
// outside any menu and on Escape. `layoutKey` changes when its height does.
function MenuFrame({
  x,
  y,
  layoutKey,
  onClose,
  label,
  children,
}: {
  x: number;
  y: number;
  layoutKey: unknown;
  onClose: () => void;
  label: string;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    setPosition(clampMenuPosition(x, y, box.width, box.height, window.innerWidth, window.innerHeight));
  }, [x, y, layoutKey]);

  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Element && event.target.closest(".file-context-menu")) return;
      closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    window.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  return (
    <div
      ref={ref}
      className="file-context-menu"
      role="menu"
      aria-label={label}
      style={{ left: position.left, top: position.top }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>
  );
}

function MenuHeader({ name, location }: { name: string; location: string }) {
  return (
    <div className="file-context-menu-header">
      <div className="file-context-menu-filename" title={name}>
        {name}
      </div>
      <div className="file-context-menu-location">{location}</div>
    </div>
  );
}

export interface FileContextMenuProps {
  open: boolean;
  x: number;
  y: number;
  filePath: string;
  fileRelative: string;
  folders: FolderOption[];
  aiAvailable: boolean;
  onRename: (path: string, relative: string) => void;
  onDelete: (path: string) => void;
  onMove: (path: string, targetFolder: string) => void;
  onAiSummarize?: (path: string, relative: string) => void;
  onClose: () => void;
}

export function FileContextMenu(props: FileContextMenuProps) {
  if (!props.open) return null;
  return <FileMenuBody {...props} />;
}

function FileMenuBody({
  x,
  y,
  filePath,
  fileRelative,
  folders,
  aiAvailable,
  onRename,
  onDelete,
  onMove,
  onAiSummarize,
  onClose,
}: FileContextMenuProps) {
  // Mounted per opening, so the move list starts closed every time.
  const [moveOpen, setMoveOpen] = useState(false);
  const targets = moveTargetsFor(fileRelative, folders);
  const folder = fileRelative.includes("/") ? fileRelative.slice(0, fileRelative.lastIndexOf("/")) : "";
  const aiEnabled = aiAvailable && onAiSummarize !== undefined;
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <MenuFrame x={x} y={y} layoutKey={moveOpen} onClose={onClose} label="笔记操作">
      <MenuHeader name={fileNameOf(fileRelative)} location={locationText(folder)} />
      <div className="file-context-menu-actions">
        <button
          type="button"
          role="menuitem"
          className="file-context-menu-action"
          onClick={run(() => onRename(filePath, fileRelative))}
        >
          重命名
        </button>
        <button
          type="button"
          role="menuitem"
          className="file-context-menu-action danger"
          onClick={run(() => onDelete(filePath))}
        >
          删除笔记
        </button>
        <div className="file-context-menu-divider" role="separator" />
        <button
          type="button"
          role="menuitem"
          className="file-context-menu-action"
          disabled={!aiEnabled}
          title={aiEnabled ? AI_SUMMARY_AVAILABLE_TIP : AI_SUMMARY_UNAVAILABLE_TIP}
          onClick={run(() => onAiSummarize?.(filePath, fileRelative))}
        >
          AI 生成摘要
        </button>
        <div className="file-context-menu-divider" role="separator" />
        <div className="file-context-menu-move">
          <button
            type="button"
            className={moveOpen ? "file-context-menu-move-toggle open" : "file-context-menu-move-toggle"}
            aria-expanded={moveOpen}
            onClick={() => setMoveOpen((open) => !open)}
          >
            <span>移动到</span>
            <span className="file-context-menu-move-meta">
              {targets.length > 0 ? `${targets.length} 项` : "无"}
              <span className="file-context-menu-chevron" aria-hidden="true">
                {moveOpen ? "▾" : "▸"}
              </span>
            </span>
          </button>
          {moveOpen && (
            <div className="file-context-menu-move-list">
              {targets.length === 0 ? (
                <div className="file-context-menu-empty">没有可移动到的其他位置</div>
              ) : (
                targets.map((target) => (
                  <button
                    key={target.relative === "" ? "/" : target.relative}
                    type="button"
                    role="menuitem"
                    className="file-context-menu-move-item"
                    style={{ paddingLeft: 12 + 14 * target.depth }}
                    title={target.relative || folderOptionLabel(target)}
                    onClick={run(() => onMove(filePath, target.relative))}
                  >
                    <span className="file-context-menu-move-icon" aria-hidden="true">
                      <FolderGlyph />
                    </span>
                    {folderOptionLabel(target)}
                  </button>
                ))
              )}
            </div>
          )}
        </div>
      </div>
    </MenuFrame>
  );
}

export interface FolderContextMenuProps {
  open: boolean;
  x: number;
  y: number;
  folderRelative: string;
  folderName: string;
  onCreateNote: (folderRelative: string) => void;
  onCreateSubfolder: (folderRelative: string) => void;
  onClose: () => void;
}

export function FolderContextMenu({
  open,
  x,
  y,
  folderRelative,
  folderName,
  onCreateNote,
  onCreateSubfolder,
  onClose,
}: FolderContextMenuProps) {
  if (!open) return null;
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <MenuFrame x={x} y={y} layoutKey={folderRelative} onClose={onClose} label="分类操作">
      <MenuHeader name={folderName} location="位于 分类" />
      <div className="file-context-menu-actions">
        <button
          type="button"
          role="menuitem"
          className="file-context-menu-action"
          onClick={run(() => onCreateNote(folderRelative))}
        >
          在此分类新建笔记
        </button>
        <button
          type="button"
          role="menuitem"
          className="file-context-menu-action"
          onClick={run(() => onCreateSubfolder(folderRelative))}
        >
          新建子分类
        </button>
      </div>
    </MenuFrame>
  );
}

// The vault tree: a virtual list of rows (only those near the viewport are drawn) with
// selection, marquee, Delete key, drag and drop, context menus and the bulk bar. Every rule
// that looks at rows works on the row model, so rows scrolled out of view take part too.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
} from "react";
import { BulkMoveDialog } from "./BulkMoveDialog";
import { FileContextMenu, FolderContextMenu } from "./ContextMenus";
import { listFolderOptions } from "./tree";
import { TreeBranch } from "./TreeBranch";
import {
  isEditableTarget,
  noteCounter,
  notesBetween,
  ROW_HEIGHT,
  rowsInRect,
  visibleRows,
  type Rect,
  type TreeRow,
} from "./treeView";
import { useTreeDragDrop } from "./useTreeDragDrop";
import { useTreeSelection } from "./useTreeSelection";
import type { TreeDragItem, TreeDropTarget, VaultTreeNode } from "./types";

// Rows drawn above and below the viewport, so a quick scroll does not show blank space.
const OVERSCAN = 12;
// Used until the container has been measured (and where layout gives no size at all).
const FALLBACK_VIEWPORT = 800;

export interface FileTreeProps {
  nodes: VaultTreeNode[];
  activePath: string;
  onSelect: (path: string) => void;
  onCreateInFolder: (folderRelative: string) => void;
  onCreateSubfolder: (folderRelative: string) => void;
  onMoveFile: (path: string, targetFolder: string) => void;
  onMoveFiles: (paths: string[], targetFolder: string) => void;
  onTreeDrop: (item: TreeDragItem, target: TreeDropTarget) => void;
  onDeleteFiles: (paths: string[]) => void;
  onRenameFile: (path: string, relative: string) => void;
  onAiSummarize?: (path: string, relative: string) => void;
  aiAvailable?: boolean;
}

interface FileMenuTarget {
  x: number;
  y: number;
  filePath: string;
  fileRelative: string;
}

interface FolderMenuTarget {
  x: number;
  y: number;
  folderRelative: string;
  folderName: string;
}

// Which of `wanted` are notes of the tree; the walk stops once all are found, so keeping a
// small selection costs little even in a large vault.
function notesAmong(nodes: VaultTreeNode[], wanted: ReadonlySet<string>): Set<string> {
  const found = new Set<string>();
  const stack = [...nodes].reverse();
  while (stack.length > 0 && found.size < wanted.size) {
    const node = stack.pop()!;
    if (node.path !== undefined && wanted.has(node.path)) found.add(node.path);
    for (let at = node.children.length - 1; at >= 0; at--) stack.push(node.children[at]);
  }
  return found;
}

export function FileTree({
  nodes,
  activePath,
  onSelect,
  onCreateInFolder,
  onCreateSubfolder,
  onMoveFile,
  onMoveFiles,
  onTreeDrop,
  onDeleteFiles,
  onRenameFile,
  onAiSummarize,
  aiAvailable = false,
}: FileTreeProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [fileMenu, setFileMenu] = useState<FileMenuTarget | null>(null);
  const [folderMenu, setFolderMenu] = useState<FolderMenuTarget | null>(null);
  const [bulkOpen, setBulkOpen] = useState(false);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(0);

  const rows = useMemo(() => visibleRows(nodes, collapsed), [nodes, collapsed]);
  // Counts, folder lists and the row lookup are worked out only when something needs them,
  // so showing a large tree costs no more than listing its visible rows.
  const countOf = useMemo(() => noteCounter(), [nodes]);
  const menuOpen = fileMenu !== null || bulkOpen;
  const folders = useMemo(() => (menuOpen ? listFolderOptions(nodes) : []), [nodes, menuOpen]);

  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const rootRef = useRef<HTMLDivElement>(null);

  const notesInRect = useCallback((rect: Rect): string[] => {
    const root = rootRef.current;
    if (!root) return [];
    const box = root.getBoundingClientRect();
    const all = rowsRef.current;
    const span = rowsInRect(
      rect,
      { left: box.left, top: box.top, width: box.width || Number.MAX_SAFE_INTEGER },
      all.length,
    );
    if (!span) return [];
    const paths: string[] = [];
    for (let at = span[0]; at <= span[1]; at++) {
      const path = all.nodeAt(at).path;
      if (path !== undefined) paths.push(path);
    }
    return paths;
  }, []);

  const rowOf = useCallback((relative: string) => {
    const all = rowsRef.current;
    const at = all.indexOf(relative);
    if (at < 0) return null;
    const row = all.rowAt(at);
    return { parentKey: row.parentKey, index: row.index };
  }, []);

  const selection = useTreeSelection(activePath, { notesInRect });
  const { dragging, dropHint, ghost, startDrag } = useTreeDragDrop(onTreeDrop, { rowOf });
  const {
    containerRef,
    selectedPaths,
    treeFocused,
    holdsFocus,
    marquee,
    pruneSelection,
    resolveDeletePaths,
    shouldSuppressClick,
    toggleSelect,
    selectRange,
    rangeAnchor,
    selectSingle,
    focusTree,
    clearSelection,
  } = selection;

  // Notes that left the tree leave the selection.
  useEffect(() => {
    if (selectedPaths.size > 0) pruneSelection(notesAmong(nodes, selectedPaths));
    // Only a new tree prunes; a new selection holds notes of the current one.
  }, [nodes, pruneSelection]);

  // Hovering the middle band of a collapsed folder during a drag opens it.
  useEffect(() => {
    if (dropHint?.kind !== "folder") return;
    const relative = dropHint.relative;
    setCollapsed((current) => {
      if (!current.has(relative)) return current;
      const next = new Set(current);
      next.delete(relative);
      return next;
    });
  }, [dropHint]);

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    setViewport(container.clientHeight);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setViewport(container.clientHeight));
    observer.observe(container);
    return () => observer.disconnect();
  }, [containerRef]);

  // The Delete key asks to delete the selection (or the open note) while the tree has focus.
  const deleteState = useRef({ bulkOpen, onDeleteFiles, resolveDeletePaths });
  deleteState.current = { bulkOpen, onDeleteFiles, resolveDeletePaths };
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Delete") return;
      const state = deleteState.current;
      if (isEditableTarget(event.target) || state.bulkOpen) return;
      if (document.querySelector(".modal-overlay")) return;
      const paths = state.resolveDeletePaths();
      if (paths.length === 0) return;
      event.preventDefault();
      state.onDeleteFiles(paths);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const onToggleCollapse = useCallback((relative: string) => {
    setCollapsed((current) => {
      const next = new Set(current);
      if (next.has(relative)) next.delete(relative);
      else next.add(relative);
      return next;
    });
  }, []);

  const onSelectRef = useRef(onSelect);
  onSelectRef.current = onSelect;
  const onSelectFile = useCallback(
    (path: string, event: MouseEvent | KeyboardEvent) => {
      if (shouldSuppressClick()) return;
      if (event.ctrlKey || event.metaKey) {
        event.preventDefault();
        toggleSelect(path);
        focusTree();
        return;
      }
      if (event.shiftKey) {
        // A range from the note clicked last, in display order; nothing is opened.
        event.preventDefault();
        const all = rowsRef.current;
        const notes: string[] = [];
        for (let at = 0; at < all.length; at++) {
          const notePath = all.nodeAt(at).path;
          if (notePath !== undefined) notes.push(notePath);
        }
        selectRange(notesBetween(notes, rangeAnchor() ?? "", path), false);
        focusTree();
        return;
      }
      selectSingle(path);
      focusTree();
      onSelectRef.current(path);
    },
    [shouldSuppressClick, toggleSelect, selectRange, rangeAnchor, selectSingle, focusTree],
  );

  const onFileContextMenu = useCallback((event: MouseEvent, node: VaultTreeNode) => {
    event.preventDefault();
    event.stopPropagation();
    setFolderMenu(null);
    setFileMenu({ x: event.clientX, y: event.clientY, filePath: node.path ?? "", fileRelative: node.relative });
  }, []);

  const onFolderContextMenu = useCallback((event: MouseEvent, node: VaultTreeNode) => {
    event.preventDefault();
    event.stopPropagation();
    setFileMenu(null);
    setFolderMenu({ x: event.clientX, y: event.clientY, folderRelative: node.relative, folderName: node.name });
  }, []);

  const height = viewport > 0 ? viewport : FALLBACK_VIEWPORT;
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((scrollTop + height) / ROW_HEIGHT) + OVERSCAN);
  const shown = useMemo(() => {
    const slice: TreeRow[] = [];
    for (let at = first; at < last; at++) slice.push(rows.rowAt(at));
    return slice;
  }, [rows, first, last]);
  const selected = [...selectedPaths];

  // A focused row scrolled out of the drawn rows is removed with the focus on it, which falls
  // to the page's body: the tree keeps it on its container instead.
  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!treeFocused || !container || holdsFocus()) return;
    const active = document.activeElement;
    if (active === null || active === document.body) container.focus({ preventScroll: true });
  }, [shown, treeFocused, holdsFocus, containerRef]);

  return (
    <>
      {selected.length > 1 && (
        <div className="file-tree-bulk-bar">
          <span className="file-tree-bulk-count">已选 {selected.length} 篇</span>
          <div className="file-tree-bulk-actions">
            <button type="button" className="file-tree-bulk-btn" onClick={() => setBulkOpen(true)}>
              移动
            </button>
            <button type="button" className="file-tree-bulk-btn danger" onClick={() => onDeleteFiles(selected)}>
              删除
            </button>
            <button type="button" className="file-tree-bulk-btn" onClick={clearSelection}>
              取消
            </button>
          </div>
        </div>
      )}
      <div
        ref={containerRef}
        className={treeFocused ? "file-tree-scroll is-focused" : "file-tree-scroll"}
        tabIndex={0}
        onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
        onPointerDown={selection.onTreePointerDown}
      >
        <div
          ref={rootRef}
          className={dragging ? "file-tree-root is-dragging" : "file-tree-root"}
          style={{ height: rows.length * ROW_HEIGHT }}
        >
          <TreeBranch
            rows={shown}
            firstIndex={first}
            activePath={activePath}
            selectedPaths={selectedPaths}
            countOf={countOf}
            dragging={dragging}
            dropHint={dropHint}
            onStartDrag={startDrag}
            onToggleCollapse={onToggleCollapse}
            onSelectFile={onSelectFile}
            onFileContextMenu={onFileContextMenu}
            onFolderContextMenu={onFolderContextMenu}
          />
        </div>
        {dragging && (
          <div
            className={dropHint?.kind === "root" ? "file-tree-root-drop drag-over" : "file-tree-root-drop"}
            data-tree-root-drop=""
          >
            拖放到此处，移动到根目录
          </div>
        )}
      </div>
      {marquee && (
        <div
          className="file-tree-marquee"
          aria-hidden="true"
          style={{ left: marquee.x, top: marquee.y, width: marquee.width, height: marquee.height }}
        />
      )}
      {ghost && (
        <div className="file-tree-drag-ghost" aria-hidden="true" style={{ left: ghost.x + 12, top: ghost.y + 12 }}>
          {ghost.label}
        </div>
      )}
      <FileContextMenu
        open={fileMenu !== null}
        x={fileMenu?.x ?? 0}
        y={fileMenu?.y ?? 0}
        filePath={fileMenu?.filePath ?? ""}
        fileRelative={fileMenu?.fileRelative ?? ""}
        folders={folders}
        aiAvailable={aiAvailable}
        onRename={onRenameFile}
        onDelete={(path) => onDeleteFiles([path])}
        onMove={onMoveFile}
        onAiSummarize={onAiSummarize}
        onClose={() => setFileMenu(null)}
      />
      <FolderContextMenu
        open={folderMenu !== null}
        x={folderMenu?.x ?? 0}
        y={folderMenu?.y ?? 0}
        folderRelative={folderMenu?.folderRelative ?? ""}
        folderName={folderMenu?.folderName ?? ""}
        onCreateNote={onCreateInFolder}
        onCreateSubfolder={onCreateSubfolder}
        onClose={() => setFolderMenu(null)}
      />
      <BulkMoveDialog
        open={bulkOpen}
        count={selected.length}
        folders={folders}
        onClose={() => setBulkOpen(false)}
        onMove={(target) => {
          onMoveFiles(selected, target);
          clearSelection();
          setBulkOpen(false);
        }}
      />
    </>
  );
}

import { memo, type KeyboardEvent, type MouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { toDragItem } from "./tree";
import { dropHintClass, ROW_HEIGHT, splitNoteName, type TreeDropHint, type TreeRow } from "./treeView";
import type { TreeDragItem, VaultTreeNode } from "./types";
import { FolderGlyph, NoteGlyph } from "./glyphs";

// Width of the chevron column plus the gap after it: nested notes line up under folder glyphs.
const CHEVRON_INDENT = 15;
const INDENT = 11;

export interface TreeBranchProps {
  // The slice of the visible rows that is drawn, and where it starts in the whole list.
  rows: TreeRow[];
  firstIndex: number;
  activePath: string;
  selectedPaths: ReadonlySet<string>;
  countOf: (node: VaultTreeNode) => number;
  dragging: TreeDragItem | null;
  dropHint: TreeDropHint | null;
  onStartDrag: (item: TreeDragItem, event: ReactPointerEvent<Element>) => void;
  onToggleCollapse: (relative: string) => void;
  onSelectFile: (path: string, event: MouseEvent | KeyboardEvent) => void;
  onFileContextMenu: (event: MouseEvent, node: VaultTreeNode) => void;
  onFolderContextMenu: (event: MouseEvent, node: VaultTreeNode) => void;
}

// Keeps the press on a handle from reaching the row as a click.
const stopClick = (event: MouseEvent) => event.stopPropagation();

function FolderRow({ row, props }: { row: TreeRow; props: TreeBranchProps }) {
  const { node, parentKey, index, depth, expanded } = row;
  const hasChildren = node.children.length > 0;
  const count = props.countOf(node);
  const isDragged = props.dragging?.relative === node.relative;
  const rowClass = [
    "file-tree-row",
    "file-tree-row-folder",
    expanded && "expanded",
    dropHintClass(props.dropHint, node.relative),
  ]
    .filter(Boolean)
    .join(" ");
  return (
    <li
      className={
        isDragged ? "file-tree-item file-tree-item-folder is-dragging" : "file-tree-item file-tree-item-folder"
      }
    >
      <div
        className={rowClass}
        style={{ paddingLeft: depth * INDENT }}
        data-tree-row=""
        data-tree-kind="folder"
        data-tree-name={node.name}
        data-tree-relative={node.relative}
        data-tree-parent={parentKey}
        data-tree-index={String(index)}
        onContextMenu={(event) => props.onFolderContextMenu(event, node)}
      >
        <button
          type="button"
          className="file-tree-drag-handle"
          aria-label={`拖动分类 ${node.name}`}
          draggable={false}
          onPointerDown={(event) => props.onStartDrag(toDragItem(node, parentKey), event)}
          onClick={stopClick}
        >
          ⋮⋮
        </button>
        {hasChildren ? (
          <button
            type="button"
            className="file-tree-chevron"
            aria-label={expanded ? "收起分类" : "展开分类"}
            aria-expanded={expanded}
            onClick={() => props.onToggleCollapse(node.relative)}
          >
            {expanded ? "▾" : "▸"}
          </button>
        ) : (
          <span className="file-tree-chevron placeholder" aria-hidden="true" />
        )}
        <span className="file-tree-icon-wrap">
          <FolderGlyph />
        </span>
        <span className="file-tree-label" title={node.relative}>
          {node.name}
        </span>
        {count > 0 && <span className="file-tree-count">{count}</span>}
      </div>
    </li>
  );
}

function FileRow({ row, props }: { row: TreeRow; props: TreeBranchProps }) {
  const { node, parentKey, index, depth } = row;
  const path = node.path ?? "";
  const { base, ext } = splitNoteName(node.name);
  const isDragged = props.dragging?.relative === node.relative;
  const rowClass = [
    "file-tree-row",
    "file-tree-row-file",
    path === props.activePath && "active",
    props.selectedPaths.has(path) && "selected",
    dropHintClass(props.dropHint, node.relative),
  ]
    .filter(Boolean)
    .join(" ");
  return (
    <li
      className={isDragged ? "file-tree-item file-tree-item-file is-dragging" : "file-tree-item file-tree-item-file"}
      onContextMenu={(event) => props.onFileContextMenu(event, node)}
    >
      <div
        className={rowClass}
        role="button"
        tabIndex={0}
        title={path}
        style={{ paddingLeft: depth * INDENT + (depth > 0 ? CHEVRON_INDENT : 0) }}
        data-tree-row=""
        data-tree-kind="file"
        data-tree-name={node.name}
        data-tree-relative={node.relative}
        data-tree-parent={parentKey}
        data-tree-index={String(index)}
        data-tree-file-path={path}
        data-nested={depth > 0 ? "true" : undefined}
        onClick={(event) => props.onSelectFile(path, event)}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          props.onSelectFile(path, event);
        }}
      >
        <button
          type="button"
          className="file-tree-drag-handle"
          aria-label={`拖动笔记 ${node.name}`}
          tabIndex={-1}
          draggable={false}
          onPointerDown={(event) => props.onStartDrag(toDragItem(node, parentKey), event)}
          onClick={stopClick}
        >
          ⋮⋮
        </button>
        <span className="file-tree-icon-wrap">
          <NoteGlyph />
        </span>
        <span className="file-tree-label">
          <span className="file-tree-file-base">{base}</span>
          {ext && <span className="file-tree-file-ext">{ext}</span>}
        </span>
      </div>
    </li>
  );
}

// The rows near the viewport, one list laid at their place in the full height of the tree.
export const TreeBranch = memo(function TreeBranch(props: TreeBranchProps) {
  return (
    <ul className="file-tree-branch file-tree" style={{ transform: `translateY(${props.firstIndex * ROW_HEIGHT}px)` }}>
      {props.rows.map((row) =>
        row.isFolder ? (
          <FolderRow key={`d:${row.node.relative}`} row={row} props={props} />
        ) : (
          <FileRow key={`f:${row.node.relative}`} row={row} props={props} />
        ),
      )}
    </ul>
  );
});

import type { Editor } from "@tiptap/core";
import { TextSelection, type Selection } from "@tiptap/pm/state";
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";

const EDGE = 10;

export function isInTable(editor: Editor): boolean {
  const { $from } = editor.state.selection;
  for (let depth = $from.depth; depth > 0; depth--) if ($from.node(depth).type.name === "table") return true;
  return false;
}

/** Keeps a box of the given size `EDGE` px inside the window, starting at the pointer. */
export function placeMenu(x: number, y: number, width: number, height: number, viewWidth: number, viewHeight: number) {
  let left = x;
  let top = y;
  if (left + width > viewWidth - EDGE) left = viewWidth - EDGE - width;
  if (top + height > viewHeight - EDGE) top = viewHeight - EDGE - height;
  return { left: Math.max(EDGE, left), top: Math.max(EDGE, top) };
}

/**
 * Where a right-click at `pos` puts the cursor. In a cell's padding below or beside its text
 * the view answers with a position the cursor would leave for the next cell (or the text after
 * the table), so the cell under the pointer decides: such a press lands at the end of its text.
 */
function selectionUnderPointer(editor: Editor, target: EventTarget | null, pos: number): Selection {
  const { doc } = editor.state;
  const near = TextSelection.near(doc.resolve(pos));
  const cell = target instanceof Element ? target.closest("td, th") : null;
  if (!cell || !editor.view.dom.contains(cell)) return near;
  const start = editor.view.posAtDOM(cell, 0);
  const node = doc.resolve(start).parent;
  if (node.type.name !== "tableCell" && node.type.name !== "tableHeader") return near;
  const end = start + node.content.size;
  return near.from >= start && near.to <= end ? near : TextSelection.near(doc.resolve(end), -1);
}

type TableCommand = "addRowAfter" | "addColumnAfter" | "deleteRow" | "deleteColumn" | "deleteTable";

/** The right-click menu of a table cell. */
export function TableContextMenu({ editor }: { editor: Editor }) {
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const dom = editor.view.dom;
    const onContextMenu = (event: globalThis.MouseEvent) => {
      if (!editor.isEditable) return;
      const at = editor.view.posAtCoords({ left: event.clientX, top: event.clientY });
      if (at) {
        const { state } = editor;
        const selection = selectionUnderPointer(editor, event.target, at.pos);
        editor.view.dispatch(state.tr.setSelection(selection));
        editor.view.focus();
      }
      if (!isInTable(editor)) return;
      event.preventDefault();
      event.stopPropagation();
      setPlace(null);
      setPointer({ x: event.clientX, y: event.clientY });
    };
    dom.addEventListener("contextmenu", onContextMenu);
    return () => dom.removeEventListener("contextmenu", onContextMenu);
  }, [editor]);

  useEffect(() => {
    if (!pointer) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target?.closest?.(".table-context-menu")) setPointer(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setPointer(null);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [pointer]);

  // Measured before paint, so the menu never shows outside the window.
  useLayoutEffect(() => {
    if (!pointer || !menuRef.current) return;
    const rect = menuRef.current.getBoundingClientRect();
    setPlace(placeMenu(pointer.x, pointer.y, rect.width, rect.height, window.innerWidth, window.innerHeight));
  }, [pointer]);

  if (!pointer) return null;

  const run = (command: TableCommand) => () => {
    editor.chain().focus()[command]().run();
    setPointer(null);
  };
  const style = { left: (place ?? { left: pointer.x }).left, top: (place ?? { top: pointer.y }).top };

  return (
    <div
      ref={menuRef}
      className="table-context-menu block-bubble-menu"
      style={style}
      role="menu"
      onContextMenu={(event: MouseEvent) => event.preventDefault()}
      onMouseDown={(event: MouseEvent) => event.preventDefault()}
    >
      <span className="block-bubble-label">表格</span>
      <button type="button" className="block-bubble-btn" onClick={run("addRowAfter")}>
        插入行
      </button>
      <button type="button" className="block-bubble-btn" onClick={run("addColumnAfter")}>
        插入列
      </button>
      <span className="block-bubble-divider" />
      <button type="button" className="block-bubble-btn danger" onClick={run("deleteRow")}>
        删除行
      </button>
      <button type="button" className="block-bubble-btn danger" onClick={run("deleteColumn")}>
        删除列
      </button>
      <span className="block-bubble-divider" />
      <button type="button" className="block-bubble-btn danger" onClick={run("deleteTable")}>
        删除表格
      </button>
    </div>
  );
}

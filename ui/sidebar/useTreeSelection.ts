// Which notes of the tree are selected: clicks, Ctrl/Cmd-clicks, Shift ranges and the marquee
// drawn with the pointer, plus whether the tree holds the focus (the Delete key needs it).
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { marqueeRect, passesMarqueeThreshold, rectsIntersect, type Rect } from "./treeView";

interface PendingMarquee {
  pointerId: number;
  originX: number;
  originY: number;
  additive: boolean;
  active: boolean;
}

export interface TreeSelectionOptions {
  // The note paths whose rows overlap a rectangle in window coordinates. The virtual list
  // answers from its row model, so rows scrolled out of view (and not rendered) count too.
  notesInRect?: (rect: Rect) => string[];
}

// Pointer-downs on these start no marquee.
const NO_MARQUEE = ".file-tree-drag-handle, .file-tree-chevron, .file-context-menu, .file-tree-bulk-bar";

function notesInRectFromDom(container: HTMLElement | null, rect: Rect): string[] {
  if (!container) return [];
  const paths: string[] = [];
  for (const row of container.querySelectorAll<HTMLElement>("[data-tree-file-path]")) {
    const box = row.getBoundingClientRect();
    if (rectsIntersect(rect, { x: box.left, y: box.top, width: box.width, height: box.height })) {
      paths.push(row.dataset.treeFilePath ?? "");
    }
  }
  return paths;
}

export function useTreeSelection(activePath: string, options: TreeSelectionOptions = {}) {
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [selectedPaths, setSelectedState] = useState<ReadonlySet<string>>(
    () => new Set(activePath ? [activePath] : []),
  );
  const [treeFocused, setTreeFocusedState] = useState(false);
  const [marquee, setMarquee] = useState<Rect | null>(null);

  // Mirrors for handlers that run outside React's render (window listeners, key handlers).
  const selectedRef = useRef(selectedPaths);
  const focusedRef = useRef(treeFocused);
  const activeRef = useRef(activePath);
  activeRef.current = activePath;
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const pending = useRef<PendingMarquee | null>(null);
  const suppressClick = useRef(false);
  // Where a Shift range starts: the note last clicked or toggled.
  const anchor = useRef<string | null>(activePath || null);

  const setSelected = useCallback((next: ReadonlySet<string>) => {
    selectedRef.current = next;
    setSelectedState(next);
  }, []);
  const setTreeFocused = useCallback((focused: boolean) => {
    focusedRef.current = focused;
    setTreeFocusedState(focused);
  }, []);

  // Whether the real focus is in the tree now: the focus can leave without a blur reaching the
  // tree (its focused row scrolled out and removed, a dialog taking it, the page's body).
  const holdsFocus = useCallback(() => {
    const container = containerRef.current;
    const active = document.activeElement;
    return !!container && !!active && container.contains(active);
  }, []);

  const focusTree = useCallback(() => {
    containerRef.current?.focus({ preventScroll: true });
    setTreeFocused(holdsFocus());
  }, [setTreeFocused, holdsFocus]);

  const selectSingle = useCallback(
    (path: string) => {
      anchor.current = path;
      setSelected(new Set([path]));
    },
    [setSelected],
  );

  const toggleSelect = useCallback(
    (path: string) => {
      anchor.current = path;
      const next = new Set(selectedRef.current);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      setSelected(next);
    },
    [setSelected],
  );

  // The notes from the anchor to `path` in display order; `additive` keeps what was selected.
  const selectRange = useCallback(
    (paths: string[], additive: boolean) => {
      const next = new Set(additive ? selectedRef.current : []);
      for (const path of paths) next.add(path);
      setSelected(next);
    },
    [setSelected],
  );

  const clearSelection = useCallback(() => setSelected(new Set()), [setSelected]);

  const pruneSelection = useCallback(
    (existing: ReadonlySet<string>) => {
      const current = selectedRef.current;
      let changed = false;
      const next = new Set<string>();
      for (const path of current) {
        if (existing.has(path)) next.add(path);
        else changed = true;
      }
      if (changed) setSelected(next);
    },
    [setSelected],
  );

  const resolveDeletePaths = useCallback((): string[] => {
    if (!holdsFocus()) {
      if (focusedRef.current) setTreeFocused(false);
      return [];
    }
    if (selectedRef.current.size > 0) return [...selectedRef.current];
    return activeRef.current ? [activeRef.current] : [];
  }, [holdsFocus, setTreeFocused]);

  const shouldSuppressClick = useCallback(() => suppressClick.current || pending.current?.active === true, []);

  const rangeAnchor = useCallback(() => anchor.current ?? (activeRef.current || null), []);

  // The open note becomes the selection when nothing else is selected.
  useEffect(() => {
    if (activePath && selectedRef.current.size === 0) {
      anchor.current = activePath;
      setSelected(new Set([activePath]));
    }
  }, [activePath, setSelected]);

  // The tree's focus state follows the document's focus wherever it goes.
  useEffect(() => {
    const follow = () => {
      const inside = holdsFocus();
      if (inside !== focusedRef.current) setTreeFocused(inside);
    };
    document.addEventListener("focusin", follow);
    document.addEventListener("focusout", follow);
    return () => {
      document.removeEventListener("focusin", follow);
      document.removeEventListener("focusout", follow);
    };
  }, [holdsFocus, setTreeFocused]);

  const onTreePointerDown = useCallback((event: ReactPointerEvent<Element>) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest(NO_MARQUEE)) return;
    pending.current = {
      pointerId: event.pointerId,
      originX: event.clientX,
      originY: event.clientY,
      additive: event.ctrlKey || event.metaKey,
      active: false,
    };
  }, []);

  useEffect(() => {
    let clearTimer: ReturnType<typeof setTimeout> | undefined;
    const onMove = (event: PointerEvent) => {
      const record = pending.current;
      if (!record || record.pointerId !== event.pointerId) return;
      if (!record.active && !passesMarqueeThreshold(record.originX, record.originY, event.clientX, event.clientY)) {
        return;
      }
      record.active = true;
      setMarquee(marqueeRect(record.originX, record.originY, event.clientX, event.clientY));
    };
    const onEnd = (event: PointerEvent) => {
      const record = pending.current;
      if (!record || record.pointerId !== event.pointerId) return;
      pending.current = null;
      setMarquee(null);
      if (!record.active) return;
      const rect = marqueeRect(record.originX, record.originY, event.clientX, event.clientY);
      const find = optionsRef.current.notesInRect;
      const hit = find ? find(rect) : notesInRectFromDom(containerRef.current, rect);
      const next = new Set(record.additive ? selectedRef.current : []);
      for (const path of hit) next.add(path);
      setSelected(next);
      containerRef.current?.focus({ preventScroll: true });
      setTreeFocused(holdsFocus());
      // The click that this release produces comes next; it must not select or open a note.
      suppressClick.current = true;
      clearTimeout(clearTimer);
      clearTimer = setTimeout(() => {
        suppressClick.current = false;
      }, 0);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onEnd);
    window.addEventListener("pointercancel", onEnd);
    return () => {
      clearTimeout(clearTimer);
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onEnd);
      window.removeEventListener("pointercancel", onEnd);
    };
  }, [setSelected, setTreeFocused, holdsFocus]);

  return {
    containerRef,
    selectedPaths,
    treeFocused,
    setTreeFocused,
    marquee,
    selectSingle,
    toggleSelect,
    selectRange,
    rangeAnchor,
    clearSelection,
    resolveDeletePaths,
    focusTree,
    holdsFocus,
    onTreePointerDown,
    shouldSuppressClick,
    pruneSelection,
  };
}

// Files dragged from other programs onto the window, as the shell reports them: the overlay
// follows the drag, and a drop hands the importable paths on.
import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";
import { DRAG_DROP_EVENT, DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT } from "../native/events";
import { importKindOf, isImportablePath, splitImportPaths, type ImportKind } from "./importPaths";

export interface FileDropImportOptions {
  enabled: boolean;
  onDropMarkdown: (paths: string[]) => void;
  onDropStructured: (path: string) => void;
  onActiveChange: (active: boolean, kind: ImportKind | null) => void;
}

interface DragPayload {
  paths?: unknown;
}

function pathsOf(payload: unknown): string[] {
  const paths = (payload as DragPayload | null)?.paths;
  return Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string") : [];
}

export function useFileDropImport(options: FileDropImportOptions): void {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const { enabled } = options;

  useEffect(() => {
    if (!enabled) return;
    let last: [boolean, ImportKind | null] = [false, null];
    const report = (active: boolean, kind: ImportKind | null) => {
      if (last[0] === active && last[1] === kind) return;
      last = [active, kind];
      optionsRef.current.onActiveChange(active, kind);
    };

    let disposed = false;
    const unlisteners: Unlisten[] = [];
    const keep = (unlisten: Unlisten) => {
      if (disposed) unlisten();
      else unlisteners.push(unlisten);
    };
    const failed = (reason: unknown) => console.error("drop subscription failed:", reason);

    listen(DRAG_ENTER_EVENT, ({ payload }) => {
      const kind = importKindOf(pathsOf(payload));
      if (kind) report(true, kind);
    }).then(keep, failed);
    listen(DRAG_LEAVE_EVENT, () => report(false, null)).then(keep, failed);
    listen(DRAG_DROP_EVENT, ({ payload }) => {
      const importable = pathsOf(payload).filter(isImportablePath);
      report(false, null);
      if (importable.length === 0) return;
      const { markdown, structured } = splitImportPaths(importable);
      if (markdown.length > 0) optionsRef.current.onDropMarkdown(markdown);
      if (structured.length > 0) optionsRef.current.onDropStructured(structured[0]);
    }).then(keep, failed);

    return () => {
      disposed = true;
      report(false, null);
      for (const unlisten of unlisteners) unlisten();
    };
  }, [enabled]);
}

import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { readStored, writeStored } from "./storage";

export const SIDEBAR_WIDTH_KEY = "inkforge-sidebar-width";
export const SIDEBAR_MIN_WIDTH = 200;
export const SIDEBAR_MAX_WIDTH = 480;
export const SIDEBAR_DEFAULT_WIDTH = 260;
export const SIDEBAR_RESIZING_CLASS = "sidebar-resizing";

export function clampSidebarWidth(value: number): number {
  return Math.round(Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, value)));
}

// The stored text is read like parseInt: "300px" is 300, "250.7" is 250.
export function parseSidebarWidth(stored: string | null): number {
  if (stored === null || stored === "") return SIDEBAR_DEFAULT_WIDTH;
  const parsed = Number.parseInt(stored, 10);
  if (Number.isNaN(parsed)) return SIDEBAR_DEFAULT_WIDTH;
  return clampSidebarWidth(parsed);
}

export function readStoredSidebarWidth(): number {
  return parseSidebarWidth(readStored(SIDEBAR_WIDTH_KEY));
}

export interface SidebarWidth {
  sidebarWidth: number;
  startResize: (event: ReactPointerEvent<Element>) => void;
}

export function useSidebarWidth(): SidebarWidth {
  const [sidebarWidth, setSidebarWidth] = useState(readStoredSidebarWidth);
  const widthRef = useRef(sidebarWidth);
  const resizingRef = useRef(false);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      if (!resizingRef.current) return;
      const next = clampSidebarWidth(event.clientX);
      widthRef.current = next;
      setSidebarWidth(next);
    };
    const onEnd = () => {
      if (!resizingRef.current) return;
      resizingRef.current = false;
      document.body.classList.remove(SIDEBAR_RESIZING_CLASS);
      // Stored only once per drag, not on every move.
      writeStored(SIDEBAR_WIDTH_KEY, String(clampSidebarWidth(widthRef.current)));
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onEnd);
    window.addEventListener("pointercancel", onEnd);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onEnd);
      window.removeEventListener("pointercancel", onEnd);
      resizingRef.current = false;
      document.body.classList.remove(SIDEBAR_RESIZING_CLASS);
    };
  }, []);

  const startResize = useCallback((event: ReactPointerEvent<Element>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    resizingRef.current = true;
    document.body.classList.add(SIDEBAR_RESIZING_CLASS);
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; window listeners still follow it.
    }
  }, []);

  return { sidebarWidth, startResize };
}

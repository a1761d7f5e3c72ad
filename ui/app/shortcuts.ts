import { useEffect, useRef } from "react";

export interface GlobalShortcutHandlers {
  onSave: () => unknown;
  onNewNote: () => unknown;
  onQuickOpen: () => unknown;
}

// Ctrl or Cmd with S, N or P, whatever has the focus or is open; Shift and Alt are not looked at.
export function shortcutFor(event: KeyboardEvent): keyof GlobalShortcutHandlers | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  switch (event.key.toLowerCase()) {
    case "s":
      return "onSave";
    case "n":
      return "onNewNote";
    case "p":
      return "onQuickOpen";
    default:
      return null;
  }
}

export function useGlobalShortcuts(handlers: GlobalShortcutHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (!action) return;
      event.preventDefault();
      void latest.current[action]();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}

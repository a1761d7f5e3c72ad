// The open note's monitor: which note the native side watches, and its reports.
import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";
import { NOTE_FILE_CHANGED_EVENT } from "../native/events";
import { watchNote } from "../native/vaultCommands";

// Watches the open note while it is open (a note moved or renamed in the tree is watched
// under its new path); "" stops watching.
export function useWatchOpenNote(activePath: string, vaultPath: string): void {
  useEffect(() => {
    void watchNote(activePath, vaultPath || null).catch(() => undefined);
  }, [activePath, vaultPath]);
}

// Reports for the open note call `onChange`; reports for a note left meanwhile are dropped.
export function useNoteFileEvents(activePath: () => string, onChange: () => unknown): void {
  const handlers = useRef({ activePath, onChange });
  handlers.current = { activePath, onChange };
  useEffect(() => {
    let disposed = false;
    let unlisten: Unlisten | null = null;
    listen<{ path?: unknown }>(NOTE_FILE_CHANGED_EVENT, (event) => {
      const path = event.payload?.path;
      if (typeof path !== "string" || path !== handlers.current.activePath()) return;
      void handlers.current.onChange();
    }).then(
      (stop) => {
        if (disposed) stop();
        else unlisten = stop;
      },
      (reason) => console.error("event subscription failed:", reason),
    );
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);
}

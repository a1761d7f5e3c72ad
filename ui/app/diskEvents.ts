// The open note's monitor: which note the native side watches, and its reports.
import { useEffect, useRef } from "react";
import { NOTE_FILE_CHANGED_EVENT } from "../native/events";
import { watchNote } from "../native/vaultCommands";
import { useNativeEvent } from "./useNativeEvent";

// Watches the open note while it is open (a note moved or renamed in the tree is watched
// under its new path); "" stops watching. A change made between the note's reading and the
// monitor's start was never reported: the watch's reply tells of it, and `onChange` runs.
export function useWatchOpenNote(
  activePath: string,
  vaultPath: string,
  version: () => string | null,
  onChange: () => unknown,
): void {
  const handlers = useRef({ version, onChange });
  handlers.current = { version, onChange };
  useEffect(() => {
    let left = false;
    watchNote(activePath, vaultPath || null, activePath ? handlers.current.version() : null).then(
      (found) => {
        if (!left && found && found.state !== "same") void handlers.current.onChange();
      },
      () => undefined,
    );
    return () => {
      left = true;
    };
  }, [activePath, vaultPath]);
}

// Reports for the open note call `onChange`; reports for a note left meanwhile are dropped. A
// report of a move tells `onMove` first where the note went.
export function useNoteFileEvents(
  activePath: () => string,
  onChange: () => unknown,
  onMove: (from: string, to: string) => void = () => undefined,
): void {
  useNativeEvent<{ path?: unknown; movedTo?: unknown }>(NOTE_FILE_CHANGED_EVENT, true, (payload) => {
    const path = payload?.path;
    if (typeof path !== "string" || path !== activePath()) return;
    if (typeof payload?.movedTo === "string") onMove(path, payload.movedTo);
    void onChange();
  });
}

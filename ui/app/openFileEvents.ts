import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";
import { OPEN_FILE_EVENT } from "../native/events";

// The first path of a hand-over payload, or null when there is none.
export function firstOpenedPath(payload: unknown): string | null {
  if (!Array.isArray(payload)) return null;
  const first: unknown = payload[0];
  return typeof first === "string" && first !== "" ? first : null;
}

// Subscribes once `enabled` turns true and stays subscribed while mounted; the latest
// handler is reached through a ref.
export function useOpenFileEvents(enabled: boolean, onOpen: (path: string) => unknown): void {
  const latest = useRef(onOpen);
  latest.current = onOpen;
  useEffect(() => {
    if (!enabled) return;
    let disposed = false;
    let unlisten: Unlisten | undefined;
    listen(OPEN_FILE_EVENT, (event) => {
      const path = firstOpenedPath(event.payload);
      if (path !== null) void latest.current(path);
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
  }, [enabled]);
}

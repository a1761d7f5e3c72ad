import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";

// Subscribes to one event of the native side once `enabled` turns true and stays subscribed
// while mounted; the latest handler is reached through a ref. A subscription that answers
// after the unmount is stopped at once.
export function useNativeEvent<T>(event: string, enabled: boolean, onEvent: (payload: T | undefined) => unknown): void {
  const latest = useRef(onEvent);
  latest.current = onEvent;
  useEffect(() => {
    if (!enabled) return;
    let disposed = false;
    let unlisten: Unlisten | undefined;
    listen<T>(event, (received) => void latest.current(received.payload)).then(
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
  }, [event, enabled]);
}

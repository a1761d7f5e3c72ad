import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";
import { PREPARE_EXIT_EVENT, WINDOW_HIDE_EVENT } from "../native/events";
import { exitApp } from "../native/vaultCommands";

export interface AppLifecycleHandlers {
  onHide: () => unknown;
  // Resolving with false keeps the program running (the handler has said why).
  onPrepareExit: () => unknown;
}

// Subscribes once for the component's lifetime; the handlers are read through a ref so that
// no event can fall between a dropped and a renewed subscription.
export function useAppLifecycleEvents(handlers: AppLifecycleHandlers): void {
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;

  useEffect(() => {
    let disposed = false;
    const unlisteners: Unlisten[] = [];
    const keep = (unlisten: Unlisten) => {
      // The component may have gone away while the subscription was being made.
      if (disposed) unlisten();
      else unlisteners.push(unlisten);
    };
    const report = (reason: unknown) => console.error("event subscription failed:", reason);

    // The handlers report their own failures (the controller's error line).
    listen(WINDOW_HIDE_EVENT, async () => {
      try {
        await handlersRef.current.onHide();
      } catch {
        // Already shown by the handler.
      }
    }).then(keep, report);

    listen(PREPARE_EXIT_EVENT, async () => {
      try {
        if ((await handlersRef.current.onPrepareExit()) === false) return;
      } catch {
        // A handler that fails still lets the program quit; it has shown why.
      }
      // The reply may never come back: the process ends while answering.
      void exitApp().catch(() => undefined);
    }).then(keep, report);

    return () => {
      disposed = true;
      for (const unlisten of unlisteners.splice(0)) unlisten();
    };
  }, []);
}

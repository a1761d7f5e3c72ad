import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";
import { PREPARE_EXIT_EVENT, WINDOW_HIDE_EVENT } from "../native/events";
import { exitApp } from "../native/vaultCommands";
import type { DiskPrompts } from "./notes/diskPrompts";
import type { OpenNote } from "./notes/openNote";
import { messageOf } from "./paths";
import type { ControllerCells } from "./state";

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

export interface WindowLifecycleNeeds {
  note: Pick<OpenNote, "saveIfDirty" | "saveCurrentNote">;
  keepHeldTextAsCopy: DiskPrompts["keepHeldTextAsCopy"];
  // Brings the window forward (a quit whose save failed shows the error there).
  showWindow?: () => Promise<unknown>;
}

// What the controller does when the window hides and when the tray asks to quit.
export function createWindowLifecycle(c: ControllerCells, needs: WindowLifecycleNeeds) {
  const { saveIfDirty, saveCurrentNote } = needs.note;
  let quitHeldAfterFailedSave = false;

  async function handleWindowHide() {
    try {
      await saveIfDirty();
    } catch (reason) {
      c.error.set(messageOf(reason));
    }
  }

  // The tray's quit: true when the program may end. A failed save holds the first quit back
  // and shows the window with the error; the next quit ends the program all the same.
  async function prepareExit(): Promise<boolean> {
    const saved = await saveCurrentNote(true);
    if (!saved && quitHeldAfterFailedSave) await needs.keepHeldTextAsCopy();
    if (saved || quitHeldAfterFailedSave) return true;
    quitHeldAfterFailedSave = true;
    await needs.showWindow?.().catch(() => undefined);
    return false;
  }

  // A write that went through: the next failed save holds a quit back again.
  function noteWritten() {
    quitHeldAfterFailedSave = false;
  }

  return { handleWindowHide, prepareExit, noteWritten };
}

import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../native/bridge";
import { PREPARE_EXIT_EVENT, WINDOW_HIDE_EVENT } from "../native/events";
import { exitApp } from "../native/vaultCommands";
import { endingInOrder } from "./startup/openingGuard";
import type { KeptText } from "./notes/keptText";
import type { OpenNote } from "./notes/openNote";
import { messageOf } from "./paths";
import type { ControllerCells } from "./state";

export interface QuitRequest {
  // A termination signal: the program ends shortly whatever the page does, so nothing waits
  // for the user.
  terminating: boolean;
}

export interface AppLifecycleHandlers {
  onHide: () => unknown;
  // Resolving with false keeps the program running (the handler has said why).
  onPrepareExit: (request: QuitRequest) => unknown;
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

    listen<{ terminating?: unknown } | null>(PREPARE_EXIT_EVENT, async (event) => {
      const terminating = event.payload?.terminating === true;
      try {
        if ((await handlersRef.current.onPrepareExit({ terminating })) === false) return;
      } catch {
        // A handler that fails still lets the program quit; it has shown why.
      }
      // A note opened just before the quit did show: the next start opens it as always.
      endingInOrder();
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
  note: Pick<OpenNote, "saveIfDirty" | "saveCurrentNote" | "diskHeld">;
  keepUnsavedText: KeptText["keepUnsavedText"];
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

  // The window brought forward with the reason the quit waits: the question again, or the
  // save's failure in the error line.
  async function showWhyQuitWaits() {
    const held = needs.note.diskHeld();
    if (held) c.diskPrompt.set(held);
    await needs.showWindow?.().catch(() => undefined);
  }

  // The tray's quit: true when the program may end. A failed save holds the first quit back
  // and shows the window with the reason; the next quit (or a termination signal, which
  // cannot wait) keeps the text beside the note or for recovery, then ends the program. A
  // quit never ends with the text kept nowhere: when even that fails, the window shows why.
  async function prepareExit(request: QuitRequest = { terminating: false }): Promise<boolean> {
    const saved = await saveCurrentNote(true);
    if (saved) return true;
    if (!quitHeldAfterFailedSave && !request.terminating) {
      quitHeldAfterFailedSave = true;
      await showWhyQuitWaits();
      return false;
    }
    if ((await needs.keepUnsavedText()) !== null || request.terminating) return true;
    await showWhyQuitWaits();
    return false;
  }

  // A write that went through: the next failed save holds a quit back again.
  function noteWritten() {
    quitHeldAfterFailedSave = false;
  }

  return { handleWindowHide, prepareExit, noteWritten };
}

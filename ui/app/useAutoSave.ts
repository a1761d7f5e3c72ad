import { useEffect, useRef } from "react";

export const defaultAutoSaveIntervalMs = 60000;

/**
 * Saves one interval after the note became dirty. A save that leaves the note dirty (it
 * failed) is tried again one interval later, so a passing fault does not end autosave for
 * the session. An interval of 0 or less switches it off.
 */
export function useAutoSave(
  isDirty: boolean,
  save: () => unknown,
  intervalMs: number = defaultAutoSaveIntervalMs,
): void {
  const saveRef = useRef(save);
  saveRef.current = save;

  useEffect(() => {
    if (!isDirty || !(intervalMs > 0)) return;
    let active = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const arm = () => {
      timer = setTimeout(attempt, intervalMs);
    };
    const attempt = async () => {
      timer = null;
      try {
        await saveRef.current();
      } catch {
        // The controller reports failed saves; here only the next attempt matters.
      }
      // Still active means the flag has not fallen: try again after another interval.
      if (active) arm();
    };
    arm();
    return () => {
      active = false;
      if (timer !== null) clearTimeout(timer);
    };
  }, [isDirty, intervalMs]);
}

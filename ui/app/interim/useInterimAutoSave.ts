import { useEffect, useRef } from "react";

// One save an interval after the note first became dirty; a new period with the next change
// of the flag or the interval.
export function useInterimAutoSave(isDirty: boolean, save: () => unknown, intervalMs = 60000): void {
  const latest = useRef(save);
  latest.current = save;
  useEffect(() => {
    if (!isDirty || intervalMs <= 0) return;
    const timer = setTimeout(() => void latest.current(), intervalMs);
    return () => clearTimeout(timer);
  }, [isDirty, intervalMs]);
}

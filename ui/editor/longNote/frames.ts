/**
 * Runs `run` once, in a task after the next painted frame; returns a cancel. A page that draws
 * no frames gets `run` after `limitMs` all the same (only while it is hidden, with
 * `limitOnlyWhenHidden`); without frames at all it runs in the next task, or after the limit
 * when that holds always.
 */
export function afterNextFrame(run: () => void, limitMs?: number, limitOnlyWhenHidden = false): () => void {
  let done = false;
  let frame: number | null = null;
  let task: ReturnType<typeof setTimeout> | null = null;
  let limit: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    done = true;
    if (frame !== null) cancelAnimationFrame(frame);
    if (task !== null) clearTimeout(task);
    if (limit !== null) clearTimeout(limit);
  };
  const once = () => {
    if (done) return;
    cancel();
    run();
  };
  if (limitMs !== undefined) {
    limit = setTimeout(() => {
      if (!limitOnlyWhenHidden || document.visibilityState === "hidden") once();
    }, limitMs);
  }
  if (typeof requestAnimationFrame === "function") {
    frame = requestAnimationFrame(() => {
      frame = null;
      task = setTimeout(once, 0);
    });
  } else if (limitMs === undefined || limitOnlyWhenHidden) {
    task = setTimeout(once, 0);
  }
  return cancel;
}

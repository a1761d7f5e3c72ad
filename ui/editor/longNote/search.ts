/**
 * The first index from `low` up to `high` (exclusive) that `before` is false for, or `high`;
 * `before` holds for a run of indexes at the start and for none after it (a binary search).
 */
export function firstNotBefore(low: number, high: number, before: (index: number) => boolean): number {
  let lo = low;
  let hi = high;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (before(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

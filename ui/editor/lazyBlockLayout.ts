// Whether the note's top-level blocks skip layout while off screen (content-visibility).
// Blink gains from it on long notes; WebKit, the engine the program ships in, loses far more
// than it saves: its visibility bookkeeping runs over every block on each change. Measured on
// a 1 MiB note in WebKitGTK, the note opened in 20.9 s with it and 4.9 s without, and a key
// press took 12.5 s with it against 0.5 s without; in Chromium it halves both.
export function lazyBlockLayout(userAgent: string = globalThis.navigator?.userAgent ?? ""): boolean {
  return /Chrom(?:e|ium)\//.test(userAgent);
}

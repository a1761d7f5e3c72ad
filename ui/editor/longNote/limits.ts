// What makes a note long, decided here once: past these limits the editor takes the long
// note's ways (first screen first, a window of blocks, updates of changed blocks only, reports
// once typing pauses), which cost more in code but keep a key fast in a note of any length.

/** Notes of at least this many top-level blocks keep only those near the viewport in the page and update only their changed blocks. */
export const LONG_NOTE_BLOCKS = 400;
/** Document size (in positions, about one per character) above which a note opens with its first screen and reports its changes once typing pauses. */
export const LONG_NOTE_SIZE = 20_000;
/** Notes of more characters than this are read a part at a time (when they can be). */
export const READ_IN_PARTS_LENGTH = 2 * LONG_NOTE_SIZE;

export const hasLongNoteBlocks = (blocks: number) => blocks >= LONG_NOTE_BLOCKS;
export const hasLongNoteSize = (size: number) => size > LONG_NOTE_SIZE;

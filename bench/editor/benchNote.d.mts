/** A note of about `targetBytes` bytes of UTF-8, sections of every construct in turn. */
export function generateNote(targetBytes: number): string;

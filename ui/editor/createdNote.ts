// The note just created, whose editor puts the caret at the end of its text (the line under
// its title) rather than at its start: the first words go below the heading.
let createdNotePath: string | null = null;

/** The next editor of `path` opens with the caret at the end of its text. */
export function openWithCaretAtEnd(path: string): void {
  createdNotePath = path;
}

/** Whether the editor of `documentKey` ("path::n") is the one asked for; asked once. */
export function takesCaretAtEnd(documentKey: string): boolean {
  const path = documentKey.slice(0, Math.max(0, documentKey.lastIndexOf("::")));
  if (createdNotePath === null || path !== createdNotePath) return false;
  createdNotePath = null;
  return true;
}

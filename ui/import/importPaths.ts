// Which outside files the import takes, and how they are named. All tests look at the
// trimmed path and ignore letter case.

export type ImportKind = "markdown" | "structured" | "mixed";

const markdownPattern = /\.(md|markdown)$/i;
const structuredPattern = /\.(txt|docx|csv|xlsx|xls)$/i;
const titleExtensionPattern = /\.(txt|docx|csv|xlsx|xls|md|markdown)$/i;

export const UNTITLED_IMPORT = "整理笔记";

// Controls, the line and paragraph separators, and every default-ignorable character (the
// direction marks, embeddings, overrides and isolates, zero-width characters, the byte-order
// mark among them): the back end refuses them in a note's name; in a name from outside they
// would break the tree's rows and the dialogs, or show the name reordered.
const hiddenControlPattern = /[\p{Cc}\p{Default_Ignorable_Code_Point}\u2028\u2029]/gu;

export const withoutHiddenControls = (text: string) => text.replace(hiddenControlPattern, "");

export const isMarkdownPath = (path: string) => markdownPattern.test(path.trim());
export const isStructuredPath = (path: string) => structuredPattern.test(path.trim());
export const isImportablePath = (path: string) => isMarkdownPath(path) || isStructuredPath(path);

export function splitImportPaths(paths: readonly string[]): { markdown: string[]; structured: string[] } {
  const markdown: string[] = [];
  const structured: string[] = [];
  for (const raw of paths) {
    const path = raw.trim();
    if (isMarkdownPath(path)) markdown.push(path);
    else if (isStructuredPath(path)) structured.push(path);
  }
  return { markdown, structured };
}

export function importKindOf(paths: readonly string[]): ImportKind | null {
  const { markdown, structured } = splitImportPaths(paths);
  if (markdown.length > 0 && structured.length > 0) return "mixed";
  if (structured.length > 0) return "structured";
  return markdown.length > 0 ? "markdown" : null;
}

export function importTitleOf(path: string): string {
  const segments = path.split(/[/\\]/);
  const name = withoutHiddenControls(segments[segments.length - 1]);
  const title = name.replace(titleExtensionPattern, "").trim();
  return title || UNTITLED_IMPORT;
}

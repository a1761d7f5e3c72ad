// The tutorial note the help dialog's "打开示例笔记" writes into the vault root. It uses every
// construct the editor reads back: tables, to-do items, formulas, a diagram and code blocks.

export const tutorialNoteFileName = "教程示例.md";

// A tutorial note the user has changed is kept; a fresh tutorial then goes under the first of
// "教程示例-1.md", "教程示例-2.md", … that is free or holds it unchanged.
export const TUTORIAL_COPY_LIMIT = 99;
export const TUTORIAL_NO_FREE_NAME_MESSAGE = "示例笔记的文件名都已被占用，请先整理「教程示例」笔记";

export function tutorialNoteNameAt(copy: number): string {
  return copy === 0 ? tutorialNoteFileName : tutorialNoteFileName.replace(/\.md$/, `-${copy}.md`);
}

export function tutorialKeptMessage(name: string): string {
  return `「${tutorialNoteFileName}」里有你的修改，已原样保留；示例笔记打开为「${name}」`;
}

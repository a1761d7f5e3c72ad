// Turning one outside text, Word or spreadsheet file into a new note at the vault root, by
// the tidy rules or by the assistant.
import { openDialog } from "../native/bridge";
import { aiAssist } from "../native/assistantCommands";
import type { VaultFileEntry } from "../native/types";
import { createNote, listVaultFiles, writeFile } from "../native/vaultCommands";
import { importTitleOf, UNTITLED_IMPORT, withoutHiddenControls } from "./importPaths";
import { readImportSource } from "./importSource";
import { looksLikeGuideText, tidyTextToMarkdown } from "./tidy";

export type ImportMode = "rules" | "ai";

export interface ImportResult {
  path: string;
  relative: string;
  markdown: string;
}

export const AI_IMPORT_INSTRUCTION =
  "将以下文本整理为结构清晰、可直接阅读的 Markdown 笔记。表格请转为 Markdown 表格；使用合适的标题层级、列表与分段，保留关键信息，只输出 Markdown 正文。";
export const EMPTY_SOURCE_MESSAGE = "文件内容为空，无法整理。";
export const EMPTY_AI_REPLY_MESSAGE = "AI 未返回有效内容。";
export const GUIDE_MISMATCH_MESSAGE =
  "检测到攻略类文本，但字段格式未完全匹配。请确认每行包含「特点：」「圣物：」等字段，或改用 AI 整理。";
export const UNRECOGNISED_MESSAGE =
  "未能识别文本结构。可尝试 AI 整理，或使用「No 1. 【标题】+ 特点/圣物/武器/词条」这类格式。";

export const IMPORT_PICKER_OPTIONS = {
  title: "选择要整理导入的文件",
  multiple: false,
  filters: [
    { name: "可整理文档", extensions: ["txt", "docx", "csv", "xlsx", "xls"] },
    { name: "纯文本", extensions: ["txt"] },
    { name: "Word", extensions: ["docx"] },
    { name: "表格", extensions: ["csv", "xlsx", "xls"] },
  ],
};

export function uniqueImportName(notes: readonly VaultFileEntry[], title: string): string {
  const base =
    withoutHiddenControls(title)
      .replace(/[<>:"/\\|?*]/g, "")
      .trim() || UNTITLED_IMPORT;
  const taken = new Set(notes.map((note) => note.relative.replace(/\\/g, "/")));
  let candidate = `${base}.md`;
  for (let counter = 1; taken.has(candidate); counter += 1) candidate = `${base}-${counter}.md`;
  return candidate;
}

async function organize(text: string, title: string, mode: ImportMode): Promise<string> {
  if (mode === "ai") {
    const reply = await aiAssist({
      action: "custom",
      markdown: text,
      noteTitle: title,
      instruction: AI_IMPORT_INSTRUCTION,
    });
    const markdown = reply.content.trim();
    if (!markdown) throw new Error(EMPTY_AI_REPLY_MESSAGE);
    return markdown;
  }
  const markdown = tidyTextToMarkdown(text, { title });
  if (!markdown) throw new Error(looksLikeGuideText(text) ? GUIDE_MISMATCH_MESSAGE : UNRECOGNISED_MESSAGE);
  return markdown;
}

export async function organizeAndImport(
  vault: string,
  sourcePath: string,
  mode: ImportMode = "rules",
): Promise<ImportResult> {
  const text = await readImportSource(sourcePath);
  if (!text.trim()) throw new Error(EMPTY_SOURCE_MESSAGE);
  const title = importTitleOf(sourcePath);
  const markdown = await organize(text, title, mode);
  const listing = await listVaultFiles(vault);
  const relative = uniqueImportName(listing.files, title);
  const path = await createNote(vault, relative);
  await writeFile(path, markdown, vault);
  return { path, relative, markdown };
}

export async function pickAndOrganizeImport(vault: string, mode: ImportMode): Promise<ImportResult | null> {
  const chosen = await openDialog(IMPORT_PICKER_OPTIONS);
  if (typeof chosen !== "string" || chosen === "") return null;
  return organizeAndImport(vault, chosen, mode);
}

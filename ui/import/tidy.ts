// Rule-based tidying of guide-style plain text (entries with labelled fields) into a
// structured Markdown note. Pure functions; nothing here throws.

export interface TidyDetail {
  key: string;
  value: string;
}

export interface TidyEntry {
  title: string;
  details: TidyDetail[];
}

export interface TidyOptions {
  title?: string;
}

// A value runs to its last non-blank character: "(.*\S)" finds it in one pass where a lazy
// "(.+?)\s*$" tried the rest of the line at every character (minutes for a long line with a
// wide gap). Lines come trimmed, so both take the same value.
export const titleLinePattern =
  /^(?:No\s*)?(\d+)\.\s*[【\[]([^】\]]+)[】\]]\s*$|^[【\[]([^】\]]+)[】\]]\s*$|^(?:第\s*)?(\d+)\s*[、.．]\s*(.*\S)\s*$/;
export const fieldLinePattern = /^\s*([^\s：:]{1,12})\s*[：:]\s*(.*\S)\s*$/;
export const fieldLabelPattern = /(?:特点|圣物|武器|词条|备注|说明|技能|装备|配置|推荐|核心|天赋|加点)/;
export const relicFieldKey = "圣物";
export const slotNumberPattern = /^[1-4①②③④❶❷❸❹]$/;
export const slotNumberValues: Readonly<Record<string, number>> = {
  "1": 1,
  "2": 2,
  "3": 3,
  "4": 4,
  "①": 1,
  "②": 2,
  "③": 3,
  "④": 4,
  "❶": 1,
  "❷": 2,
  "❸": 3,
  "❹": 4,
};
export const untitledTidyHeading = "整理笔记";
export const guideTextScanLimit = 4000;

const entryTitleInText = /No\s*\d+\.\s*[【\[]/gi;
const labelledFieldInText = new RegExp(`${fieldLabelPattern.source}\\s*[：:]`, "g");
const circledDigits = /[①②③④❶❷❸❹]/g;

export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

export function joinWordsWithDots(value: string): string {
  return collapseWhitespace(value).split(" ").filter(Boolean).join(" · ");
}

export function formatNumberSet(numbers: number[]): string {
  if (numbers.length === 0) return "";
  if (numbers.length === 1) return String(numbers[0]);
  const sorted = [...numbers].sort((a, b) => a - b);
  const isRun = sorted.every((n, i) => i === 0 || n === sorted[i - 1] + 1);
  return isRun ? `${sorted[0]}–${sorted[sorted.length - 1]}` : sorted.join("/");
}

export function formatRelicItems(value: string): string[] {
  const words = collapseWhitespace(value.replace(circledDigits, (d) => String(slotNumberValues[d])))
    .split(" ")
    .filter(Boolean);
  const items: string[] = [];
  let numbers: number[] = [];
  let pending: string[] = [];
  const flush = () => {
    if (pending.length === 0) return;
    items.push(numbers.length ? `- **${formatNumberSet(numbers)}** ${pending.join(" ")}` : `- ${pending.join(" ")}`);
    numbers = [];
    pending = [];
  };
  for (const word of words) {
    if (slotNumberPattern.test(word)) {
      flush();
      numbers.push(slotNumberValues[word]);
    } else {
      pending.push(word);
    }
  }
  flush();
  return items;
}

export function parseTitleLine(line: string): string | null {
  const m = titleLinePattern.exec(line.trim());
  if (!m) return null;
  if (m[1] !== undefined) return `No ${m[1]} · ${collapseWhitespace(m[2])}`;
  if (m[3] !== undefined) return collapseWhitespace(m[3]);
  return `${m[4]}. ${collapseWhitespace(m[5])}`;
}

const isBlank = (unit: string) => /\s/.test(unit);

/**
 * What `text.replace(/([^\n])\s*(LABEL)/g, "$1\n$2")` gives, in one pass: each label found
 * after other text starts a new line, the blanks before it collapsing into that line break.
 * The regular expression itself tried the whole gap at every blank of it, so a wide gap
 * took minutes.
 */
function breakBeforeLabels(text: string, label: RegExp): string {
  let out = "";
  let done = 0; // text before this is written
  label.lastIndex = 0;
  for (let found = label.exec(text); found; found = label.exec(text)) {
    const at = found.index;
    let gap = at;
    while (gap > done && isBlank(text[gap - 1])) gap--;
    // The character the match keeps: the one before the gap, or else, when the gap reaches
    // back to the previous match, its first that is not a line feed.
    let kept = gap > done ? gap - 1 : -1;
    for (let i = done; kept < 0 && i < at; i++) if (text[i] !== "\n") kept = i;
    if (kept < 0) continue;
    out += `${text.slice(done, kept + 1)}\n${found[0]}`;
    done = at + found[0].length;
  }
  return out + text.slice(done);
}

export function normalizeTidySource(text: string): string {
  let out = text.replace(/\r\n/g, "\n");
  if (out.charCodeAt(0) === 0xfeff) out = out.slice(1);
  return breakBeforeLabels(breakBeforeLabels(out.trim(), entryTitleInText), labelledFieldInText);
}

export function splitTidyLines(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean);
}

export function groupTidyLines(lines: string[]): string[][] {
  const groups: string[][] = [];
  let current: string[] = [];
  for (const line of lines) {
    if (parseTitleLine(line) !== null) {
      if (current.length) groups.push(current);
      current = [line];
    } else {
      current.push(line);
    }
  }
  if (current.length) groups.push(current);
  return groups;
}

export function parseTidyEntry(group: string[]): TidyEntry | null {
  if (group.length === 0) return null;
  const [first, ...rest] = group;
  let title = parseTitleLine(first);
  if (title === null) {
    if (fieldLinePattern.test(first)) return null;
    title = collapseWhitespace(first);
  }
  const details: TidyDetail[] = [];
  for (const line of rest) {
    const m = fieldLinePattern.exec(line);
    if (m) details.push({ key: m[1], value: collapseWhitespace(m[2]) });
  }
  return details.length ? { title, details } : null;
}

function tidyLines(text: string): string[] {
  return splitTidyLines(normalizeTidySource(text));
}

export function parseTidyEntries(text: string): TidyEntry[] {
  return groupTidyLines(tidyLines(text))
    .map(parseTidyEntry)
    .filter((entry): entry is TidyEntry => entry !== null);
}

export function isTidyable(text: string): boolean {
  const entries = parseTidyEntries(text);
  if (entries.length === 0) return false;
  if (entries.length >= 2 || entries[0].details.length >= 2) return true;
  const lines = tidyLines(text);
  const titles = lines.filter((line) => parseTitleLine(line) !== null).length;
  const fields = lines.filter((line) => fieldLinePattern.test(line)).length;
  return titles >= 1 && fields >= 2;
}

export function renderTidyEntry(entry: TidyEntry): string {
  const lines = [`## ${entry.title}`, ""];
  for (const { key, value } of entry.details) {
    const relics = key === relicFieldKey ? formatRelicItems(value) : [];
    if (relics.length) {
      lines.push(`- **${key}**`, ...relics.map((item) => `  ${item}`));
    } else {
      lines.push(`- **${key}**：${joinWordsWithDots(value)}`);
    }
  }
  return lines.join("\n");
}

/** The tidied note, or null when the text is not made of labelled entries. */
export function tidyTextToMarkdown(text: string, options: TidyOptions = {}): string | null {
  const source = text.trim();
  if (!source || !isTidyable(source)) return null;
  const entries = parseTidyEntries(source);
  if (entries.length === 0) return null;
  const title = options.title?.trim();
  const heading = title ? `# ${title}\n\n` : entries.length > 1 ? `# ${untitledTidyHeading}\n\n` : "";
  return heading + entries.map(renderTidyEntry).join("\n\n");
}

/** Whether text at least resembles a guide: a known label and an entry bracket early on. */
export function looksLikeGuideText(text: string): boolean {
  const head = normalizeTidySource(text).slice(0, guideTextScanLimit);
  return fieldLabelPattern.test(head) && (head.includes("【") || head.includes("["));
}

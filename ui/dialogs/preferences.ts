import { readStored, writeStored } from "../layout/storage";

export interface EditorPreferences {
  // 0 turns autosave off.
  autoSaveIntervalMs: number;
}

export const PREFERENCES_KEY = "inkforge-preferences";
export const MIN_AUTOSAVE_MS = 5000;
export const MAX_AUTOSAVE_MS = 3600000;
export const DEFAULT_AUTOSAVE_MS = 60000;
export const CUSTOM_AUTOSAVE_CHOICE = -1;

export const autoSaveChoices: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0, label: "关闭" },
  { value: 15000, label: "15 秒" },
  { value: 30000, label: "30 秒" },
  { value: 45000, label: "45 秒" },
  { value: 60000, label: "1 分钟" },
  { value: 90000, label: "1 分 30 秒" },
  { value: 120000, label: "2 分钟" },
  { value: 180000, label: "3 分钟" },
  { value: 300000, label: "5 分钟" },
  { value: 600000, label: "10 分钟" },
  { value: CUSTOM_AUTOSAVE_CHOICE, label: "自定义…" },
];

export function secondsText(intervalMs: number): string {
  return String(Math.round(intervalMs / 1000));
}

export const autoSaveRangeText = `${MIN_AUTOSAVE_MS / 1000}–${MAX_AUTOSAVE_MS / 1000} 秒`;

export function defaultPreferences(): EditorPreferences {
  return { autoSaveIntervalMs: DEFAULT_AUTOSAVE_MS };
}

// A damaged, out-of-range or ill-typed record reads as the default and is left in storage
// until the user saves the settings.
export function loadPreferences(): EditorPreferences {
  const text = readStored(PREFERENCES_KEY);
  if (!text) return defaultPreferences();
  let value: unknown;
  try {
    value = (JSON.parse(text) as { autoSaveIntervalMs?: unknown } | null)?.autoSaveIntervalMs;
  } catch {
    return defaultPreferences();
  }
  if (typeof value !== "number" || Number.isNaN(value) || value < 0) return defaultPreferences();
  if (value === 0) return { autoSaveIntervalMs: 0 };
  if (value < MIN_AUTOSAVE_MS || value > MAX_AUTOSAVE_MS) return defaultPreferences();
  return { autoSaveIntervalMs: value };
}

export function savePreferences(preferences: EditorPreferences): boolean {
  return writeStored(PREFERENCES_KEY, JSON.stringify(preferences));
}

export function parseCustomAutoSaveSeconds(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const seconds = Number.parseInt(trimmed, 10);
  if (!Number.isFinite(seconds)) return null;
  const ms = seconds * 1000;
  if (ms < MIN_AUTOSAVE_MS || ms > MAX_AUTOSAVE_MS) return null;
  return ms;
}

// The dialog's choice for a stored interval: one of the fixed entries, else the custom one.
export function autoSaveChoiceOf(intervalMs: number): number {
  return autoSaveChoices.some((choice) => choice.value === intervalMs && choice.value !== CUSTOM_AUTOSAVE_CHOICE)
    ? intervalMs
    : CUSTOM_AUTOSAVE_CHOICE;
}

export function stripNonDigits(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

import { readStored, writeStored } from "./storage";

export type ThemeName = "light" | "dark";

export const THEME_STORAGE_KEY = "inkforge-theme";
// Tells the code highlighter and the diagram blocks that the colours changed.
export const THEME_CHANGE_EVENT = "ikf-theme-change";

export function readStoredTheme(): ThemeName {
  const stored = readStored(THEME_STORAGE_KEY);
  return stored === "light" || stored === "dark" ? stored : "dark";
}

export function applyTheme(theme: ThemeName): void {
  document.documentElement.setAttribute("data-theme", theme);
  window.dispatchEvent(new CustomEvent<ThemeName>(THEME_CHANGE_EVENT, { detail: theme }));
}

export function initTheme(): ThemeName {
  const theme = readStoredTheme();
  applyTheme(theme);
  return theme;
}

export function persistTheme(theme: ThemeName): void {
  writeStored(THEME_STORAGE_KEY, theme);
  applyTheme(theme);
}

export function currentTheme(): ThemeName {
  return document.documentElement.getAttribute("data-theme") === "light" ? "light" : "dark";
}

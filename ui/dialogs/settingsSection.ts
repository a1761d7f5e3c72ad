import type { ReactNode } from "react";

// A section of the settings dialog that saves settings of its own before the dialog stores
// the editor preferences (the assistant's section). Its owner keeps its state and reloads
// it whenever the dialog opens.
export interface SettingsSection {
  render(context: { clearFooterError: () => void; saving: boolean }): ReactNode;
  // Called as a save starts.
  clearTestError(): void;
  // The save step of the section, or null when its input is invalid.
  prepareSave(): (() => Promise<void>) | null;
}

export const ASSISTANT_TIMEOUT_ERROR = "AI 超时请填写 10–600 秒";

// Services the settings offer by name; choosing one fills in its base URL and model.
export interface AiProviderPreset {
  id: string;
  label: string;
  baseUrl: string;
  defaultModel: string;
}

export const aiProviderPresets: readonly AiProviderPreset[] = [
  // Equal to the back end's default base URL.
  { id: "openai", label: "OpenAI", baseUrl: "https://api.openai.com/v1", defaultModel: "gpt-4o-mini" },
  { id: "deepseek", label: "DeepSeek", baseUrl: "https://api.deepseek.com/v1", defaultModel: "deepseek-chat" },
  { id: "kimi", label: "Kimi (Moonshot)", baseUrl: "https://api.moonshot.cn/v1", defaultModel: "kimi-k2.5" },
  { id: "zhipu", label: "智谱 AI", baseUrl: "https://open.bigmodel.cn/api/paas/v4", defaultModel: "glm-4-flash" },
  { id: "custom", label: "自定义", baseUrl: "", defaultModel: "" },
];

export const CUSTOM_PROVIDER = "custom";

export function findAiProviderPreset(id: string): AiProviderPreset | undefined {
  return aiProviderPresets.find((preset) => preset.id === id);
}

// The stored provider as the list shows it: the old name "moonshot" and an empty one are Kimi.
export function shownProviderOf(stored: string): string {
  return stored === "moonshot" || stored === "" ? "kimi" : stored;
}

export const aiTimeoutMinSeconds = 10;
export const aiTimeoutMaxSeconds = 600;
export const defaultAiTimeoutSeconds = 120;
export const aiTimeoutRangeText = `${aiTimeoutMinSeconds}–${aiTimeoutMaxSeconds} 秒`;

export function parseAiTimeoutSeconds(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const seconds = Number.parseInt(trimmed, 10);
  return seconds >= aiTimeoutMinSeconds && seconds <= aiTimeoutMaxSeconds ? seconds : null;
}

// Stored milliseconds as whole seconds, halves rounded up.
export function timeoutSecondsText(timeoutMs: number): string {
  return String(Math.floor(timeoutMs / 1000 + 0.5));
}

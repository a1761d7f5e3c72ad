import { loadAiConfig } from "../native/assistantCommands";

/** Whether the assistant may be offered: switched on and a key stored. Rejects when the
 * settings cannot be read, so that the caller keeps its last answer. */
export async function loadAiAvailable(): Promise<boolean> {
  const config = await loadAiConfig();
  return config.enabled && config.hasApiKey;
}

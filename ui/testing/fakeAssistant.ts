// A stand-in for the assistant's stored settings behind the fake transport: it keeps the key
// as the back end does (an empty key on save keeps the stored one) and answers the
// assistant's commands. `fail` makes a command reject with the given text.
import type { AiConfig, AiConfigView } from "../native/assistantCommands";

export const defaultAiSettings: AiConfig = {
  enabled: false,
  provider: "openai",
  baseUrl: "https://api.openai.com/v1",
  apiKey: "",
  model: "gpt-4o-mini",
  timeoutMs: 60000,
};

export function createFakeAssistant(initial: Partial<AiConfig> = {}) {
  const state = {
    stored: { ...defaultAiSettings, ...initial },
    fail: {} as Record<string, string>,
    // A settings file that cannot be read: the reason every command that reads it fails with.
    unreadable: null as string | null,
    test: { ok: true, model: "gpt-4o-mini", latencyMs: 42, message: "ok" } as unknown,
    assist: (request: Record<string, unknown>): unknown => ({
      action: request.action,
      content: "答复",
      model: "m1",
      usage: null,
    }),
  };
  const view = (): AiConfigView => {
    const { apiKey, ...rest } = state.stored;
    return {
      ...rest,
      hasApiKey: apiKey !== "",
      apiKeyHint: apiKey ? `${apiKey.slice(0, 2)}…${apiKey.slice(-2)}` : null,
    };
  };
  const answer = (cmd: string, args: Record<string, unknown>): unknown => {
    if (state.fail[cmd] !== undefined) return new Error(state.fail[cmd]);
    const readsTheFile = ["load_ai_config", "save_ai_config", "clear_ai_api_key", "test_ai_connection"];
    if (state.unreadable !== null && readsTheFile.includes(cmd)) return new Error(state.unreadable);
    switch (cmd) {
      case "load_ai_config":
        return view();
      case "save_ai_config": {
        const config = args.config as AiConfig;
        state.stored = { ...config, apiKey: config.apiKey || state.stored.apiKey };
        return null;
      }
      case "clear_ai_api_key":
        state.stored = { ...state.stored, apiKey: "" };
        return null;
      case "test_ai_connection":
        return state.test;
      case "ai_assist":
        return state.assist(args.request as Record<string, unknown>);
      default:
        return undefined;
    }
  };
  return { state, answer };
}

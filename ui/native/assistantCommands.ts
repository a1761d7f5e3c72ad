// Typed wrappers of the assistant's commands. Every rejection becomes an AiApiError that
// carries the command's message text unchanged.
import { invoke } from "./bridge";

export interface AiConfig {
  enabled: boolean;
  provider: string;
  baseUrl: string;
  apiKey: string;
  model: string;
  timeoutMs: number;
}

export interface AiConfigView {
  enabled: boolean;
  provider: string;
  baseUrl: string;
  model: string;
  timeoutMs: number;
  hasApiKey: boolean;
  apiKeyHint: string | null;
}

export interface TokenUsage {
  promptTokens: number;
  completionTokens: number;
  totalTokens: number;
}

export interface AiAssistRequest {
  action: string;
  markdown: string;
  selection?: string;
  instruction?: string;
  noteTitle?: string;
  targetLanguage?: string;
}

export interface AiAssistResult {
  action: string;
  content: string;
  model: string;
  usage: TokenUsage | null;
}

export interface AiConnectionTestResult {
  ok: boolean;
  model: string;
  latencyMs: number;
  message: string;
}

export interface ChatMessage {
  role: string;
  content: string;
}

export interface ChatCompletionRequest {
  messages: ChatMessage[];
  model?: string;
  temperature?: number;
  maxTokens?: number;
}

export interface ChatCompletionResult {
  content: string;
  model: string;
  finishReason: string | null;
  usage: TokenUsage | null;
}

export class AiApiError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AiApiError";
  }
}

export function throwAiApiError(reason: unknown): never {
  if (typeof reason === "string") throw new AiApiError(reason);
  if (reason instanceof Error) throw new AiApiError(reason.message);
  throw new AiApiError("未知 API 错误");
}

export async function invokeAiCommand<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (reason) {
    throwAiApiError(reason);
  }
}

export function loadAiConfig(): Promise<AiConfigView> {
  return invokeAiCommand<AiConfigView>("load_ai_config");
}

export async function saveAiConfig(config: AiConfig): Promise<void> {
  await invokeAiCommand("save_ai_config", { config });
}

export function testAiConnection(): Promise<AiConnectionTestResult> {
  return invokeAiCommand<AiConnectionTestResult>("test_ai_connection");
}

export function aiAssist(request: AiAssistRequest): Promise<AiAssistResult> {
  return invokeAiCommand<AiAssistResult>("ai_assist", { request });
}

export async function clearAiApiKey(): Promise<void> {
  await invokeAiCommand("clear_ai_api_key");
}

export function chatCompletion(request: ChatCompletionRequest): Promise<ChatCompletionResult> {
  return invokeAiCommand<ChatCompletionResult>("chat_completion", { request });
}

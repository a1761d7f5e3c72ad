// The fields of the settings dialog's assistant section.
import type { AiConnectionTestResult } from "../native/assistantCommands";
import {
  aiProviderPresets,
  aiTimeoutRangeText,
  defaultAiTimeoutSeconds,
  findAiProviderPreset,
} from "./providerPresets";

export interface AiSettingsValues {
  enabled: boolean;
  provider: string;
  baseUrl: string;
  model: string;
  // Only ever what the user typed; the stored key never comes back to the page.
  apiKey: string;
  // Digits only.
  timeout: string;
}

export interface AiSettingsFieldsProps {
  values: AiSettingsValues;
  hasKey: boolean;
  keyHint: string | null;
  testing: boolean;
  testResult: AiConnectionTestResult | null;
  testError: string | null;
  onChange: (patch: Partial<AiSettingsValues>) => void;
  onProviderChange: (id: string) => void;
  onTimeoutChange: (text: string) => void;
  onTest: () => void;
  onClearKey: () => void;
}

const kimiBaseUrl = findAiProviderPreset("kimi")?.baseUrl ?? "";

export function AiSettingsFields({
  values,
  hasKey,
  keyHint,
  testing,
  testResult,
  testError,
  onChange,
  onProviderChange,
  onTimeoutChange,
  onTest,
  onClearKey,
}: AiSettingsFieldsProps) {
  // A stored provider that is no preset still shows as itself.
  const unknownProvider = findAiProviderPreset(values.provider) ? null : values.provider;
  return (
    <>
      <label className="settings-check">
        <input
          type="checkbox"
          checked={values.enabled}
          onChange={(event) => onChange({ enabled: event.target.checked })}
        />
        启用 AI 功能
      </label>

      <div className="settings-row">
        <label className="settings-label" htmlFor="settings-ai-provider">
          服务商
        </label>
        <select
          id="settings-ai-provider"
          className="settings-select"
          value={values.provider}
          onChange={(event) => onProviderChange(event.target.value)}
        >
          {aiProviderPresets.map((preset) => (
            <option key={preset.id} value={preset.id}>
              {preset.label}
            </option>
          ))}
          {unknownProvider !== null && <option value={unknownProvider}>{unknownProvider}</option>}
        </select>
      </div>

      <div className="settings-field">
        <label className="settings-label" htmlFor="settings-ai-base">
          API Base URL
        </label>
        {/* The dialog's form skips the browser's own checks: the back end says what is wrong. */}
        <input
          id="settings-ai-base"
          className="settings-input"
          type="url"
          placeholder={kimiBaseUrl}
          autoComplete="off"
          spellCheck={false}
          value={values.baseUrl}
          onChange={(event) => onChange({ baseUrl: event.target.value })}
        />
      </div>

      <div className="settings-field">
        <label className="settings-label" htmlFor="settings-ai-model">
          模型
        </label>
        <input
          id="settings-ai-model"
          className="settings-input"
          type="text"
          placeholder="kimi-k2.5"
          autoComplete="off"
          spellCheck={false}
          value={values.model}
          onChange={(event) => onChange({ model: event.target.value })}
        />
      </div>

      <div className="settings-field">
        <label className="settings-label" htmlFor="settings-ai-key">
          API Key
        </label>
        <input
          id="settings-ai-key"
          className="settings-input"
          type="password"
          placeholder={hasKey ? "留空则保留已保存的密钥" : "输入 API Key"}
          autoComplete="off"
          spellCheck={false}
          value={values.apiKey}
          onChange={(event) => onChange({ apiKey: event.target.value })}
        />
        {keyHint && <p className="settings-hint">已保存：{keyHint}</p>}
      </div>

      <div className="settings-row">
        <label className="settings-label" htmlFor="settings-ai-timeout">
          超时
        </label>
        <div className="settings-input-suffix-group">
          <input
            id="settings-ai-timeout"
            className="settings-input settings-input-narrow"
            type="text"
            inputMode="numeric"
            placeholder={String(defaultAiTimeoutSeconds)}
            autoComplete="off"
            aria-describedby="settings-ai-timeout-hint"
            value={values.timeout}
            onChange={(event) => onTimeoutChange(event.target.value)}
          />
          <span className="settings-input-suffix">秒</span>
        </div>
      </div>
      <p id="settings-ai-timeout-hint" className="settings-hint">
        范围 {aiTimeoutRangeText}，留空时保存会提示填写
      </p>

      <div className="settings-ai-actions">
        <button type="button" className="btn btn-secondary" onClick={onTest} disabled={testing}>
          {testing ? "测试中…" : "测试连接"}
        </button>
        {hasKey && (
          <button type="button" className="btn btn-secondary" onClick={onClearKey}>
            清除密钥
          </button>
        )}
      </div>

      {testResult && (
        <p className="settings-test-result ok" role="status">
          连接成功 · {testResult.model} · {testResult.latencyMs} ms
        </p>
      )}
      {testError && (
        <p className="settings-test-result error" role="alert">
          {testError}
        </p>
      )}
    </>
  );
}

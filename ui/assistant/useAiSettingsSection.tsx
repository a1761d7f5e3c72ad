// The assistant's part of the settings dialog: its state lives with the dialog's owner and is
// loaded afresh every time the dialog opens.
import { useCallback, useEffect, useRef, useState } from "react";
import { ASSISTANT_TIMEOUT_ERROR, type SettingsSection } from "../dialogs/settingsSection";
import { stripNonDigits } from "../dialogs/preferences";
import {
  clearAiApiKey,
  loadAiConfig,
  saveAiConfig,
  saveAiConfigAsNew,
  testAiConnection,
  type AiConfig,
  type AiConfigView,
  type AiConnectionTestResult,
} from "../native/assistantCommands";
import { AiSettingsFields, type AiSettingsValues } from "./AiSettingsFields";
import {
  CUSTOM_PROVIDER,
  defaultAiTimeoutSeconds,
  findAiProviderPreset,
  parseAiTimeoutSeconds,
  shownProviderOf,
  timeoutSecondsText,
} from "./providerPresets";

export const AI_TEST_TIMEOUT_ERROR = "请填写 AI 超时时间（10–600 秒）";
export const AI_UNREADABLE_PREFIX = "无法读取已保存的 AI 设置：";
export const AI_UNREADABLE_HINT = "可以按上面填写的内容保存为新的设置文件，无法读取的原文件会改名保留在同一文件夹中。";
export const AI_SAVE_AS_NEW_LABEL = "保存为新的设置文件";

export function savedAsNewMessage(copy: string | null): string {
  return copy ? `已保存为新的 AI 设置文件；无法读取的原文件保留为：${copy}` : "AI 设置已保存";
}

const initialValues: AiSettingsValues = {
  enabled: false,
  provider: "kimi",
  baseUrl: "",
  model: "",
  apiKey: "",
  timeout: String(defaultAiTimeoutSeconds),
};

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

export function buildAiConfigInput(values: AiSettingsValues): AiConfig | null {
  const seconds = parseAiTimeoutSeconds(values.timeout);
  if (seconds === null) return null;
  return {
    enabled: values.enabled,
    provider: values.provider,
    baseUrl: values.baseUrl.trim(),
    apiKey: values.apiKey.trim(),
    model: values.model.trim(),
    timeoutMs: seconds * 1000,
  };
}

export function valuesFromView(view: AiConfigView): AiSettingsValues {
  return {
    enabled: view.enabled,
    provider: shownProviderOf(view.provider),
    baseUrl: view.baseUrl,
    model: view.model,
    apiKey: "",
    timeout: timeoutSecondsText(view.timeoutMs),
  };
}

export function useAiSettingsSection(open: boolean): SettingsSection {
  const [values, setValues] = useState<AiSettingsValues>(initialValues);
  const [hasKey, setHasKey] = useState(false);
  const [keyHint, setKeyHint] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<AiConnectionTestResult | null>(null);
  const [testError, setTestError] = useState<string | null>(null);
  // Why this opening could not show the stored settings; saving then fails with the back
  // end's reason, and the section offers to save its values as a new file.
  const [loadFailure, setLoadFailure] = useState<string | null>(null);
  const [savingAsNew, setSavingAsNew] = useState(false);
  const [savedAsNew, setSavedAsNew] = useState<string | null>(null);
  const [saveAsNewError, setSaveAsNewError] = useState<string | null>(null);
  // Whether this opening has shown the stored settings. Until it has, the fields hold
  // defaults or an older opening's values, and saving them would overwrite what is stored.
  const loadedRef = useRef(false);
  // Each opening counts up, so that a load answered after the dialog closed is dropped.
  const openingRef = useRef(0);
  const testingRef = useRef(false);

  const loadAiSettings = useCallback(async () => {
    const opening = openingRef.current;
    const view = await loadAiConfig();
    if (opening !== openingRef.current) return;
    setValues(valuesFromView(view));
    setHasKey(view.hasApiKey);
    setKeyHint(view.apiKeyHint);
    setLoadFailure(null);
    loadedRef.current = true;
  }, []);

  useEffect(() => {
    openingRef.current += 1;
    loadedRef.current = false;
    // A typed key stays in the page no longer than the dialog is open.
    setValues((current) => (current.apiKey ? { ...current, apiKey: "" } : current));
    setLoadFailure(null);
    setSavedAsNew(null);
    setSaveAsNewError(null);
    if (!open) return;
    setTestResult(null);
    setTestError(null);
    const opening = openingRef.current;
    loadAiSettings().catch((reason) => {
      if (opening === openingRef.current) setLoadFailure(messageOf(reason));
    });
  }, [open, loadAiSettings]);

  const update = (patch: Partial<AiSettingsValues>) => setValues((current) => ({ ...current, ...patch }));

  const handleAiProviderChange = (id: string) => {
    const preset = findAiProviderPreset(id);
    if (preset && preset.id !== CUSTOM_PROVIDER) {
      update({ provider: id, baseUrl: preset.baseUrl, model: preset.defaultModel });
    } else {
      update({ provider: id });
    }
  };

  const handleTestAiConnection = async () => {
    if (testingRef.current) return;
    testingRef.current = true;
    setTesting(true);
    setTestResult(null);
    setTestError(null);
    try {
      const input = buildAiConfigInput(values);
      if (!input) {
        setTestError(AI_TEST_TIMEOUT_ERROR);
        return;
      }
      await saveAiConfig(input);
      // What was just saved is what is stored now, also if the load had failed.
      loadedRef.current = true;
      setTestResult(await testAiConnection());
      await loadAiSettings();
    } catch (reason) {
      setTestError(messageOf(reason));
    } finally {
      testingRef.current = false;
      setTesting(false);
    }
  };

  // The stored file could not be read: what the dialog holds becomes the new file, and the
  // back end keeps the unreadable one beside it.
  const handleSaveAsNew = async (clearFooterError: () => void) => {
    setSaveAsNewError(null);
    const input = buildAiConfigInput(values);
    if (!input) {
      setSaveAsNewError(ASSISTANT_TIMEOUT_ERROR);
      return;
    }
    setSavingAsNew(true);
    try {
      const copy = await saveAiConfigAsNew(input);
      loadedRef.current = true;
      setLoadFailure(null);
      clearFooterError();
      setSavedAsNew(savedAsNewMessage(copy));
      await loadAiSettings().catch(() => undefined);
    } catch (reason) {
      setSaveAsNewError(messageOf(reason));
    } finally {
      setSavingAsNew(false);
    }
  };

  const handleClearAiApiKey = async () => {
    try {
      await clearAiApiKey();
    } catch {
      return;
    }
    update({ apiKey: "" });
    setHasKey(false);
    setKeyHint(null);
    setTestResult(null);
    setTestError(null);
  };

  return {
    render: ({ clearFooterError, saving }) => (
      <>
        <AiSettingsFields
          values={values}
          hasKey={hasKey}
          keyHint={keyHint}
          testing={testing}
          testResult={testResult}
          testError={testError}
          onChange={update}
          onProviderChange={handleAiProviderChange}
          onTimeoutChange={(text) => {
            update({ timeout: stripNonDigits(text) });
            clearFooterError();
            setTestError(null);
          }}
          onTest={() => void handleTestAiConnection()}
          onClearKey={() => void handleClearAiApiKey()}
        />
        {loadFailure !== null && (
          <div className="settings-ai-unreadable">
            <p className="settings-test-result error" role="alert">
              {AI_UNREADABLE_PREFIX}
              {loadFailure}
            </p>
            <p className="settings-hint">{AI_UNREADABLE_HINT}</p>
            <div className="settings-ai-actions">
              <button
                type="button"
                className="btn btn-secondary"
                disabled={savingAsNew || saving || testing}
                onClick={() => void handleSaveAsNew(clearFooterError)}
              >
                {AI_SAVE_AS_NEW_LABEL}
              </button>
            </div>
            {saveAsNewError && (
              <p className="settings-test-result error" role="alert">
                {saveAsNewError}
              </p>
            )}
          </div>
        )}
        {savedAsNew && (
          <p className="settings-test-result ok" role="status">
            {savedAsNew}
          </p>
        )}
      </>
    ),
    clearTestError: () => setTestError(null),
    prepareSave: () => {
      // Until the stored settings arrive the fields hold defaults, which must not overwrite
      // them. Once their load has failed, the save goes to the back end all the same: it
      // refuses a file it cannot read with the reason, which keeps the dialog open with the
      // key still typed in it.
      if (!loadedRef.current && loadFailure === null) return async () => undefined;
      const input = buildAiConfigInput(values);
      if (!input) return null;
      return () => saveAiConfig(input);
    },
  };
}

// The assistant's part of the settings dialog: its state lives with the dialog's owner and is
// loaded afresh every time the dialog opens.
import { useCallback, useEffect, useRef, useState } from "react";
import type { SettingsSection } from "../dialogs/settingsSection";
import { stripNonDigits } from "../dialogs/preferences";
import {
  clearAiApiKey,
  loadAiConfig,
  saveAiConfig,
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
  // Whether this opening's load failed. It shows nothing; saving then goes to the back end,
  // which reads the file as the load did and fails with its reason in the footer.
  const loadFailedRef = useRef(false);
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
    loadFailedRef.current = false;
    loadedRef.current = true;
  }, []);

  useEffect(() => {
    openingRef.current += 1;
    loadedRef.current = false;
    // A typed key stays in the page no longer than the dialog is open.
    setValues((current) => (current.apiKey ? { ...current, apiKey: "" } : current));
    loadFailedRef.current = false;
    if (!open) return;
    setTestResult(null);
    setTestError(null);
    const opening = openingRef.current;
    loadAiSettings().catch(() => {
      if (opening === openingRef.current) loadFailedRef.current = true;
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
    render: ({ clearFooterError }) => (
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
    ),
    clearTestError: () => setTestError(null),
    prepareSave: () => {
      // Until the stored settings arrive the fields hold defaults, which must not overwrite
      // them. Once their load has failed, the save goes to the back end all the same: it
      // refuses a file it cannot read with the reason, which keeps the dialog open with the
      // key still typed in it.
      if (!loadedRef.current && !loadFailedRef.current) return async () => undefined;
      const input = buildAiConfigInput(values);
      if (!input) return null;
      return () => saveAiConfig(input);
    },
  };
}

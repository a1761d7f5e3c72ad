import { useRef, useState, type FormEvent } from "react";
import { Modal } from "../layout/Modal";
import {
  autoSaveChoiceOf,
  autoSaveChoices,
  autoSaveRangeText,
  CUSTOM_AUTOSAVE_CHOICE,
  parseCustomAutoSaveSeconds,
  secondsText,
  stripNonDigits,
  type EditorPreferences,
} from "./preferences";
import { ASSISTANT_TIMEOUT_ERROR, type SettingsSection } from "./settingsSection";

export const NO_VAULT_LABEL = "尚未选择";
export const CUSTOM_AUTOSAVE_ERROR = `自定义自动保存请填写 ${autoSaveRangeText}`;

export interface SettingsDialogProps {
  open: boolean;
  vaultPath: string;
  vaultLabel: string;
  preferences: EditorPreferences;
  onClose: () => void;
  onSave: (preferences: EditorPreferences) => void;
  onChangeVault: () => void;
  // The assistant's section; without it the dialog saves the editor preferences alone.
  assistantSection?: SettingsSection;
}

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export function SettingsDialog({
  open,
  vaultPath,
  vaultLabel,
  preferences,
  onClose,
  onSave,
  onChangeVault,
  assistantSection,
}: SettingsDialogProps) {
  const interval = preferences.autoSaveIntervalMs;
  const [choice, setChoice] = useState(() => autoSaveChoiceOf(interval));
  const [customText, setCustomText] = useState(() => secondsText(interval));
  const [footerError, setFooterError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  // Each opening (and a new stored interval while open) starts from what is stored; edits of
  // an earlier opening are dropped. Done while rendering, so the first frame already shows it.
  const [shownFor, setShownFor] = useState({ open, interval });
  if (shownFor.open !== open || shownFor.interval !== interval) {
    setShownFor({ open, interval });
    if (open) {
      setChoice(autoSaveChoiceOf(interval));
      setCustomText(secondsText(interval));
      setFooterError(null);
    }
  }

  // A running save finishes before the dialog may go: cancelling would leave the assistant
  // settings saved and the preference not.
  const requestClose = () => {
    if (!savingRef.current) onClose();
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setFooterError(null);
    assistantSection?.clearTestError();
    try {
      const chosen = choice === CUSTOM_AUTOSAVE_CHOICE ? parseCustomAutoSaveSeconds(customText) : choice;
      if (chosen === null) {
        setFooterError(CUSTOM_AUTOSAVE_ERROR);
        return;
      }
      if (assistantSection) {
        const saveAssistant = assistantSection.prepareSave();
        if (!saveAssistant) {
          setFooterError(ASSISTANT_TIMEOUT_ERROR);
          return;
        }
        await saveAssistant();
      }
      onSave({ autoSaveIntervalMs: chosen });
      onClose();
    } catch (reason) {
      setFooterError(messageOf(reason));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const changeChoice = (value: string) => {
    const next = Number.parseInt(value, 10);
    setChoice(next);
    setFooterError(null);
    if (next !== CUSTOM_AUTOSAVE_CHOICE) setCustomText(secondsText(next));
  };

  const changeVault = () => {
    if (savingRef.current) return;
    onClose();
    onChangeVault();
  };

  const clearFooterError = () => setFooterError(null);

  return (
    <Modal
      open={open}
      onClose={requestClose}
      panelClassName="modal-panel-wide settings-dialog"
      labelledBy="settings-title"
    >
      <div className="settings-header">
        <h2 id="settings-title" className="modal-title">
          设置
        </h2>
        <p className="modal-hint">编辑习惯、AI 接口与笔记库</p>
      </div>
      <form className="settings-form" onSubmit={submit} noValidate>
        <div className="settings-body">
          <section className="settings-section">
            <h3 className="settings-section-title">编辑</h3>
            <div className="settings-row">
              <label className="settings-label" htmlFor="settings-autosave">
                自动保存
              </label>
              <select
                id="settings-autosave"
                className="settings-select"
                value={String(choice)}
                onChange={(event) => changeChoice(event.target.value)}
              >
                {autoSaveChoices.map(({ value, label }) => (
                  <option key={value} value={String(value)}>
                    {label}
                  </option>
                ))}
              </select>
            </div>
            {choice === CUSTOM_AUTOSAVE_CHOICE && (
              <div className="settings-row">
                <label className="settings-label" htmlFor="settings-autosave-custom">
                  自定义间隔
                </label>
                <div className="settings-input-suffix-group">
                  <input
                    id="settings-autosave-custom"
                    className="settings-input settings-input-narrow"
                    type="text"
                    inputMode="numeric"
                    placeholder={autoSaveRangeText}
                    autoComplete="off"
                    value={customText}
                    onChange={(event) => {
                      setCustomText(stripNonDigits(event.target.value));
                      setFooterError(null);
                    }}
                  />
                  <span className="settings-input-suffix">秒</span>
                </div>
              </div>
            )}
            <p className="settings-hint">有未保存更改时，按所选间隔在后台自动保存。</p>
          </section>

          {assistantSection && (
            <section className="settings-section">
              <h3 className="settings-section-title">AI 助手</h3>
              {assistantSection.render({ clearFooterError, saving })}
            </section>
          )}

          <section className="settings-section">
            <h3 className="settings-section-title">笔记库</h3>
            <div className="settings-vault" title={vaultPath || undefined}>
              <span className="settings-vault-label">当前目录</span>
              <span className="settings-vault-value">{vaultLabel || NO_VAULT_LABEL}</span>
            </div>
            <button
              type="button"
              className="btn btn-secondary settings-vault-change"
              onClick={changeVault}
              disabled={saving}
            >
              更换笔记目录
            </button>
          </section>
        </div>

        {footerError && (
          <p className="settings-test-result error" role="alert">
            {footerError}
          </p>
        )}

        <div className="modal-actions settings-actions">
          <button type="button" className="btn btn-secondary" onClick={requestClose} disabled={saving}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving ? "保存中…" : "保存"}
          </button>
        </div>
      </form>
    </Modal>
  );
}

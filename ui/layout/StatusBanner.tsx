import { useEffect, useRef } from "react";

export type StatusBannerKind = "loading" | "success" | "error";

export interface StatusBannerState {
  kind: StatusBannerKind;
  message: string;
}

export const SUCCESS_BANNER_MS = 4000;

export interface StatusBannerProps {
  status: StatusBannerState | null;
  onDismiss: () => void;
}

export function StatusBanner({ status, onDismiss }: StatusBannerProps) {
  // The controller hands a new callback on every render; the timer must not restart with it.
  const dismissRef = useRef(onDismiss);
  dismissRef.current = onDismiss;

  useEffect(() => {
    if (status?.kind !== "success") return;
    const timer = window.setTimeout(() => dismissRef.current(), SUCCESS_BANNER_MS);
    return () => window.clearTimeout(timer);
  }, [status]);

  if (!status) return null;
  const { kind, message } = status;
  return (
    <div
      className={`editor-status-banner editor-status-banner--${kind}`}
      role={kind === "loading" ? "status" : "alert"}
      aria-live="polite"
    >
      {kind === "loading" && <span className="editor-status-spinner" aria-hidden="true" />}
      <span className="editor-status-message">{message}</span>
      {kind !== "loading" && (
        <button type="button" className="editor-status-dismiss" aria-label="关闭提示" onClick={() => onDismiss()}>
          ×
        </button>
      )}
    </div>
  );
}

import { useEffect, useRef, type MouseEvent, type ReactNode } from "react";

// While a dialog is open, Escape anywhere in the window asks it to close.
export function useEscapeToClose(open: boolean, onClose: () => void): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
}

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  // Classes after "modal-panel", for example "modal-panel-wide settings-dialog".
  panelClassName?: string;
  labelledBy?: string;
  overlayClassName?: string;
  // False for a dialog that handles Escape itself, or not at all.
  closeOnEscape?: boolean;
  children: ReactNode;
}

// The shared frame of the page's dialogs: nothing while closed; a backdrop that closes the
// dialog when it is clicked itself (clicks inside the panel leave it open), and a modal panel.
export function Modal({
  open,
  onClose,
  panelClassName,
  labelledBy,
  overlayClassName,
  closeOnEscape = true,
  children,
}: ModalProps) {
  useEscapeToClose(open && closeOnEscape, onClose);
  // A press that began inside the panel (selecting text in a field, say) and ended on the
  // backdrop is not a click on the backdrop.
  const pressedBackdrop = useRef(false);
  if (!open) return null;
  const onPress = (event: MouseEvent<HTMLDivElement>) => {
    pressedBackdrop.current = event.target === event.currentTarget;
  };
  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget && pressedBackdrop.current) onClose();
    pressedBackdrop.current = false;
  };
  return (
    <div
      className={overlayClassName ? `modal-overlay ${overlayClassName}` : "modal-overlay"}
      onMouseDown={onPress}
      onClick={onBackdrop}
    >
      <div
        className={panelClassName ? `modal-panel ${panelClassName}` : "modal-panel"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
      >
        {children}
      </div>
    </div>
  );
}

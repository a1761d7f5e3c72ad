// While a modal dialog is open, Tab and Shift+Tab go round its own controls only: a key must
// never reach the window behind it. One listener on the window serves every modal dialog of
// the page (any element with aria-modal="true"), whatever draws it.

const MODAL_SELECTOR = '[aria-modal="true"]';
const TABBABLE_SELECTOR = [
  "button",
  "a[href]",
  "input",
  "select",
  "textarea",
  "[tabindex]",
  '[contenteditable="true"]',
].join(", ");

function reachable(element: HTMLElement): boolean {
  if (element.matches(":disabled") || element.tabIndex < 0) return false;
  if (element instanceof HTMLInputElement && element.type === "hidden") return false;
  if (element.closest("[inert], [hidden]")) return false;
  // Engines without checkVisibility (the test DOM) lay nothing out: every element counts.
  const check = (element as HTMLElement & { checkVisibility?: (options?: object) => boolean }).checkVisibility;
  return typeof check === "function" ? check.call(element, { visibilityProperty: true }) : true;
}

/** The controls inside `container` that Tab reaches, in document order. */
export function tabbablesIn(container: Element): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(TABBABLE_SELECTOR)].filter(reachable);
}

/** The modal dialog that owns the keyboard: the one holding the focus, else the last one drawn. */
export function activeModal(doc: Document = document): HTMLElement | null {
  const modals = [...doc.querySelectorAll<HTMLElement>(MODAL_SELECTOR)];
  if (modals.length === 0) return null;
  const focused = doc.activeElement;
  return modals.find((modal) => focused && modal.contains(focused)) ?? modals[modals.length - 1];
}

/**
 * Moves the focus to the next (Shift: the previous) control of `container`, going round at
 * either end, and keeps the key from the page. A focus outside the container enters it.
 */
export function keepTabInside(event: KeyboardEvent, container: HTMLElement): void {
  event.preventDefault();
  const controls = tabbablesIn(container);
  if (controls.length === 0) {
    if (!container.hasAttribute("tabindex")) container.tabIndex = -1;
    container.focus();
    return;
  }
  const focused = container.ownerDocument.activeElement as HTMLElement | null;
  const at = focused ? controls.indexOf(focused) : -1;
  const step = event.shiftKey ? -1 : 1;
  const next = at < 0 ? (event.shiftKey ? controls.length - 1 : 0) : (at + step + controls.length) % controls.length;
  controls[next].focus();
}

// WebKitGTK names Shift+Tab "Unidentified" (the keyboard's ISO_Left_Tab); its code is still Tab.
const isTab = (event: KeyboardEvent) => event.key === "Tab" || event.code === "Tab";

function onKey(event: KeyboardEvent): void {
  if (!isTab(event) || event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) return;
  const modal = activeModal((event.currentTarget as Window).document);
  if (modal) keepTabInside(event, modal);
}

/** Keeps Tab inside whichever modal dialog is open; returns the removal. */
export function installDialogTabTrap(target: Window = window): () => void {
  target.addEventListener("keydown", onKey);
  return () => target.removeEventListener("keydown", onKey);
}

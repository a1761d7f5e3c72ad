// The last note, drawn over the window as soon as the start-up's reads are in, before the
// rest of the page's script has run: the script, the shell and the editor take most of a
// second more. The drawing is the window as the note will then show (the toolbar with the
// note's name, its opening in the editor's column), lets every press through to the page
// below, and goes in the frame in which the editor first shows; React builds the page under
// it. Nothing is drawn when the start-up will show another note (a file handed over at
// launch, a last note gone from the vault).
//
// The drawing lives in a closed shadow root, with the page's rules for its elements: nothing
// that looks for the page's toolbar or editor by their classes (the page itself, assistive
// tools, automation) ever finds the drawing instead.
import { drawNotePreview } from "./notePreview";
import { readStoredSidebarWidth } from "../../layout/sidebarWidth";
import { initTheme } from "../../layout/theme";
import { toolbarStatusText } from "../../layout/toolbarStatus";
import { displayPathOf } from "../paths";
import type { StartupReads } from "./startupReads";
import baseStyle from "../../layout/base.css?inline";
import layoutStyle from "../../layout/layout.css?inline";
import editorStyle from "../../editor/noteEditor.css?inline";
import "./startupPreview.css";
import insideStyle from "./startupPreviewInside.css?inline";

export const STARTUP_PREVIEW_ID = "startup-preview";
// How long the page's script waits for the reads before it goes on without the drawing.
export const STARTUP_PREVIEW_WAIT_MS = 200;
// How long the drawing may outlast a start-up that ended without an editor.
const STARTUP_PREVIEW_GRACE_MS = 500;

const EDITOR_SELECTOR = ".tiptap-editor .ProseMirror";

function element(tag: string, className: string, ...children: Node[]): HTMLElement {
  const made = document.createElement(tag);
  made.className = className;
  made.append(...children);
  return made;
}

function drawWindow(path: string, vault: string, text: string): HTMLElement {
  const note = element("div", "tiptap ProseMirror prose-editor");
  drawNotePreview(note, text);
  const status = element("span", "toolbar-status");
  status.textContent = toolbarStatusText({
    displayPath: displayPathOf(path, vault),
    isSaving: false,
    isDirty: false,
    savedContent: text,
  });
  const sidebar = element("aside", "sidebar-pane");
  sidebar.style.width = `${readStoredSidebarWidth()}px`;
  const pane = element(
    "main",
    "editor-pane",
    element("header", "editor-toolbar", status),
    element(
      "div",
      "tiptap-editor-shell",
      element("div", "tiptap-editor", element("div", "tiptap-editor-content", note)),
    ),
  );
  const preview = element("div", "startup-preview");
  preview.id = STARTUP_PREVIEW_ID;
  preview.setAttribute("aria-hidden", "true");
  const inside = preview.attachShadow({ mode: "closed" });
  const style = document.createElement("style");
  style.textContent = [baseStyle, layoutStyle, editorStyle, insideStyle].join("\n");
  inside.append(style, element("div", "app-shell", sidebar, pane));
  // How many of the note's blocks are drawn: the start-up benchmark times the drawing by it.
  preview.dataset.blocks = String(note.childElementCount);
  shadows.set(preview, inside);
  return preview;
}

const shadows = new WeakMap<HTMLElement, ShadowRoot>();

/** The drawing's insides, for tests. */
export function startupPreviewInside(): ShadowRoot | null {
  const preview = document.getElementById(STARTUP_PREVIEW_ID);
  return preview ? (shadows.get(preview) ?? null) : null;
}

/** Takes the drawing away, in the next frame (at once where there are no frames). */
export function dismissStartupPreview(): void {
  const preview = document.getElementById(STARTUP_PREVIEW_ID);
  if (!preview) return;
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => preview.remove());
  else preview.remove();
}

/**
 * Takes the drawing away half a second from now, if there is one: for a start-up that ends
 * without an editor, whose first frame would otherwise take it away.
 */
export function dismissStartupPreviewSoon(): void {
  if (document.getElementById(STARTUP_PREVIEW_ID)) setTimeout(dismissStartupPreview, STARTUP_PREVIEW_GRACE_MS);
}

// The drawing goes once the editor is in the page: in the frame that first paints it.
function dismissWithEditor(root: HTMLElement): void {
  if (typeof MutationObserver === "undefined") return;
  const observer = new MutationObserver(() => {
    const preview = document.getElementById(STARTUP_PREVIEW_ID);
    if (!preview) {
      observer.disconnect();
    } else if (!root.querySelector(EDITOR_SELECTOR)) {
      if (root.firstChild) preview.classList.add("under-shell");
    } else {
      observer.disconnect();
      dismissStartupPreview();
    }
  });
  observer.observe(root, { childList: true, subtree: true });
}

function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(resolve, 0));
    else setTimeout(resolve, 0);
  });
}

/**
 * Draws the last note once the start-up's reads say it is the one to show, unless the editor
 * is already in the page by then. Resolves once the drawing is painted, or once there is
 * nothing to draw, or after `waitMs` at most (the reads may still draw it later).
 */
export function showStartupPreview(
  reads: StartupReads,
  root: HTMLElement | null = document.getElementById("root"),
  waitMs = STARTUP_PREVIEW_WAIT_MS,
): Promise<void> {
  const draw = ([note, { listing }, vault]: [
    Awaited<StartupReads["lastNote"]>,
    Awaited<StartupReads["listing"]>,
    string,
  ]) => {
    if (!root || root.querySelector(EDITOR_SELECTOR) || !note || !("text" in note)) return;
    if (!listing.files.some((file) => file.path === note.path)) return;
    initTheme();
    const preview = drawWindow(note.path, vault, note.text);
    if (root.firstChild) preview.classList.add("under-shell");
    document.body.append(preview);
    dismissWithEditor(root);
    return afterPaint();
  };
  const drawn = Promise.all([reads.lastNote, reads.listing, reads.resolvedVault]).then(draw, () => undefined);
  return Promise.race([drawn, new Promise<void>((resolve) => setTimeout(resolve, waitMs))]);
}

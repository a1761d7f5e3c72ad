// The last note, drawn over the window as soon as the start-up's reads are in, before the
// rest of the page's script has run: the script, the shell and the editor take most of a
// second more. The drawing is the window as it will then show: the sidebar with the vault and
// its notes, the open one selected, the toolbar, the assistant's bar and the note's opening
// in the editor's column. It lets every press through to the page below, covers the page's
// shell while that is still being built, and goes in the frame in which the editor first
// shows; React builds the page under it. Nothing is drawn when the start-up will show another
// note (a file handed over at launch, a last note gone from the vault).
//
// The drawing lives in a closed shadow root, with the page's rules for its elements: nothing
// that looks for the page's toolbar or editor by their classes (the page itself, assistive
// tools, automation) ever finds the drawing instead. The sidebar and the toolbar are the
// page's own components, drawn once with the values the page will show, so that the page
// replacing the drawing changes no pixel of them.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { drawNotePreview } from "./notePreview";
import { readStoredSidebarWidth } from "../../layout/sidebarWidth";
import { initTheme } from "../../layout/theme";
import { holdOpeningRoom, makeOpeningRoom } from "../../layout/openingRoom";
import { ThemeProvider } from "../../layout/ThemeProvider";
import { ShellLayout } from "../../layout/ShellLayout";
import { toolbarStatusText } from "../../layout/toolbarStatus";
import { HelpGuide, ThemeToggle } from "../../dialogs/HelpGuide";
import { Sidebar } from "../../sidebar/Sidebar";
import { buildVaultTree } from "../../sidebar/tree";
import { READ_IN_PARTS_LENGTH } from "../../editor/longNote/limits";
import { AiBarDrawing } from "./aiBarDrawing";
import { displayPathOf, vaultNameOf } from "../paths";
import type { StartupReads } from "./startupReads";
import baseStyle from "../../layout/base.css?inline";
import layoutStyle from "../../layout/layout.css?inline";
import dialogsStyle from "../../layout/dialogs.css?inline";
import editorStyle from "../../editor/noteEditor.css?inline";
import sidebarStyle from "../../sidebar/sidebar.css?inline";
import fileTreeStyle from "../../sidebar/fileTree.css?inline";
import assistantStyle from "../../assistant/assistant.css?inline";
import helpStyle from "../../dialogs/noteDialogs.css?inline";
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

const ignore = () => undefined;

type Listing = Awaited<StartupReads["listing"]>;

// How long the drawing waits for the sidebar's logo to be decoded: drawn without it, the
// logo would show a frame later.
const LOGO_WAIT_MS = 100;

function drawWindow(path: string, vault: string, text: string, { listing, order }: Listing): HTMLElement {
  const note = element("div", "tiptap ProseMirror prose-editor");
  drawNotePreview(note, text);
  const content = element("div", "tiptap-editor-content", note);
  // A long note opens with its first screen and makes room for the rest while it comes in:
  // the drawing makes the same room, so the scroller's thumb stays as drawn.
  if (text.length > READ_IN_PARTS_LENGTH) makeOpeningRoom(content);
  const preview = element("div", "startup-preview");
  preview.id = STARTUP_PREVIEW_ID;
  preview.setAttribute("aria-hidden", "true");
  // Nothing in it takes the focus or a press: the page below does.
  preview.setAttribute("inert", "");
  const inside = preview.attachShadow({ mode: "closed" });
  const style = document.createElement("style");
  style.textContent = [
    baseStyle,
    layoutStyle,
    dialogsStyle,
    sidebarStyle,
    fileTreeStyle,
    helpStyle,
    assistantStyle,
    editorStyle,
    insideStyle,
  ].join("\n");
  const host = document.createElement("div");
  host.className = "startup-preview-host";
  inside.append(style, host);
  const displayPath = displayPathOf(path, vault);
  const root = createRoot(host);
  flushSync(() =>
    root.render(
      <ThemeProvider>
        <ShellLayout
          sidebarWidth={readStoredSidebarWidth()}
          startResize={ignore}
          sidebar={
            <Sidebar
              vaultName={vaultNameOf(vault)}
              fileTree={buildVaultTree(listing.files, listing.folders, order)}
              activePath={path}
              isDirty={false}
              isLoading={false}
              isSaving={false}
              error={null}
              onSelectFile={ignore}
              onCreateNote={ignore}
              onCreateFolder={ignore}
              onCreateInFolder={ignore}
              onCreateSubfolder={ignore}
              onMoveFile={ignore}
              onMoveFiles={ignore}
              onTreeDrop={ignore}
              onDeleteFiles={ignore}
              onRenameFile={ignore}
              onChangeVault={ignore}
              onSave={ignore}
              onImportStructured={ignore}
            />
          }
          toolbarStatus={toolbarStatusText({ displayPath, isSaving: false, isDirty: false, savedContent: text })}
          onOpenSettings={ignore}
          toolbarActions={
            <>
              <HelpGuide onOpenSample={ignore} />
              <ThemeToggle />
            </>
          }
          banner={null}
          onDismissBanner={ignore}
          editor={
            <div className="tiptap-editor-shell">
              <AiBarDrawing />
              <div className="tiptap-editor" ref={(pane) => pane?.append(content)} />
            </div>
          }
        />
      </ThemeProvider>,
    ),
  );
  // How many of the note's blocks are drawn: the start-up benchmark times the drawing by it.
  preview.dataset.blocks = String(note.childElementCount);
  shadows.set(preview, { inside, unmount: () => root.unmount() });
  return preview;
}

function logoDecoded(preview: HTMLElement): Promise<void> {
  const logo = shadows.get(preview)?.inside.querySelector("img");
  if (!logo || typeof logo.decode !== "function") return Promise.resolve();
  const decoded = logo.decode().catch(() => undefined);
  return Promise.race([decoded, new Promise<void>((resolve) => setTimeout(resolve, LOGO_WAIT_MS))]);
}

const shadows = new WeakMap<HTMLElement, { inside: ShadowRoot; unmount: () => void }>();

/** The drawing's insides, for tests. */
export function startupPreviewInside(): ShadowRoot | null {
  const preview = document.getElementById(STARTUP_PREVIEW_ID);
  return preview ? (shadows.get(preview)?.inside ?? null) : null;
}

/** Takes the drawing away, in the next frame (at once where there are no frames). */
export function dismissStartupPreview(): void {
  const preview = document.getElementById(STARTUP_PREVIEW_ID);
  if (!preview) return;
  const remove = () => {
    preview.remove();
    shadows.get(preview)?.unmount();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(remove);
  else remove();
}

/**
 * Takes the drawing away half a second from now, if there is one: for a start-up that ends
 * without an editor, whose first frame would otherwise take it away.
 */
export function dismissStartupPreviewSoon(): void {
  if (document.getElementById(STARTUP_PREVIEW_ID)) setTimeout(dismissStartupPreview, STARTUP_PREVIEW_GRACE_MS);
}

// The drawing covers the page's shell until the editor is in the page, and goes in the frame
// that first paints it: the shell's earlier states (no vault yet, buttons still dimmed)
// never show.
function dismissWithEditor(root: HTMLElement): void {
  if (typeof MutationObserver === "undefined") return;
  const observer = new MutationObserver(() => {
    const preview = document.getElementById(STARTUP_PREVIEW_ID);
    if (!preview) {
      observer.disconnect();
    } else if (root.querySelector(EDITOR_SELECTOR)) {
      observer.disconnect();
      const host = root.querySelector<HTMLElement>(".tiptap-editor-content");
      if (host) holdOpeningRoom(host);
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
  const draw = async ([note, listed, vault]: [Awaited<StartupReads["lastNote"]>, Listing, string]) => {
    if (!root || root.querySelector(EDITOR_SELECTOR) || !note || !("text" in note)) return;
    if (!listed.listing.files.some((file) => file.path === note.path)) return;
    initTheme();
    const preview = drawWindow(note.path, vault, note.text, listed);
    await logoDecoded(preview);
    if (root.querySelector(EDITOR_SELECTOR)) {
      shadows.get(preview)?.unmount();
      return;
    }
    document.body.append(preview);
    dismissWithEditor(root);
    return afterPaint();
  };
  const drawn = Promise.all([reads.lastNote, reads.listing, reads.resolvedVault]).then(draw, () => undefined);
  return Promise.race([drawn, new Promise<void>((resolve) => setTimeout(resolve, waitMs))]);
}

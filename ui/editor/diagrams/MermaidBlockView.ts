import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Selection } from "@tiptap/pm/state";
import type { EditorView, NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { convertCodeBlockAt, deleteCodeBlockAt } from "../blockCommands";
import { diagramTooBig } from "../heavyNote/diagramSize";
import { diagramTooBigNotice } from "../heavyNote/limits";
import { currentTheme, THEME_CHANGE_EVENT, type ThemeName } from "../../layout/theme";
import {
  beginMermaidRender,
  cleanMermaidSource,
  endMermaidRender,
  loadMermaid,
  mermaidErrorMessage,
  nextMermaidRenderId,
  removeMermaidTempNodes,
  removeStrayMermaidNodes,
  type MermaidModule,
} from "./mermaidRenderer";

export const RENDER_DELAY_MS = 280;
const VISIBLE_MARGIN = "120px";
export const HOLDS_SELECTION = "has-selection";

function button(label: string, className: string, action: () => void): HTMLButtonElement {
  const element = document.createElement("button");
  element.type = "button";
  element.className = className;
  element.textContent = label;
  element.addEventListener("mousedown", (event) => {
    event.preventDefault();
    event.stopPropagation();
    action();
  });
  return element;
}

/** A code block of language "mermaid": toolbar, live preview, and the editable source below. */
export class MermaidBlockView implements NodeView {
  node: PMNode;
  view: EditorView;
  getPos: () => number | undefined;
  dom: HTMLElement;
  contentDOM: HTMLElement;
  previewEl: HTMLElement;
  observer: IntersectionObserver | null = null;
  renderToken = 0;
  renderTimer: ReturnType<typeof setTimeout> | null = null;
  mermaidModule: MermaidModule | null = null;
  // Near the viewport (always, where visibility cannot be observed). Renders wait for it,
  // so a long note with many diagrams renders only the ones the user looks at.
  private visible: boolean;
  private pending = true;
  // What the preview shows now, so coming back into view does not redraw the same diagram.
  private shown: { source: string; theme: ThemeName } | null = null;
  // The toolbar shows while the selection is in the block: the focused element is the
  // editor's root, which holds every block, so the style sheet cannot tell by focus.
  private readonly onTransaction = () => this.markSelection();
  private readonly onThemeChange = () => {
    this.shown = null;
    if (this.visible) void this.renderPreview();
    else this.pending = true;
  };

  constructor(
    node: PMNode,
    view: EditorView,
    getPos: () => number | undefined,
    private readonly editor: Editor,
  ) {
    this.node = node;
    this.view = view;
    this.getPos = getPos;

    this.dom = document.createElement("div");
    this.dom.className = "mermaid-block";

    const toolbar = document.createElement("div");
    toolbar.className = "mermaid-block-toolbar";
    toolbar.contentEditable = "false";
    const label = document.createElement("span");
    label.className = "mermaid-block-label";
    label.textContent = "流程图";
    toolbar.append(
      label,
      button("转为正文", "mermaid-block-btn", () => this.atPosition((pos) => convertCodeBlockAt(this.editor, pos))),
      button("删除", "mermaid-block-btn danger", () => this.atPosition((pos) => deleteCodeBlockAt(this.editor, pos))),
    );

    this.previewEl = document.createElement("div");
    this.previewEl.className = "mermaid-preview";
    this.previewEl.contentEditable = "false";
    this.previewEl.addEventListener("mousedown", (event) => {
      event.preventDefault();
      this.focusCodeBlock();
    });

    const pre = document.createElement("pre");
    this.contentDOM = document.createElement("code");
    this.contentDOM.className = "language-mermaid";
    this.contentDOM.spellcheck = false;
    pre.appendChild(this.contentDOM);
    this.dom.append(toolbar, this.previewEl, pre);

    this.visible = typeof IntersectionObserver === "undefined";
    if (!this.visible) {
      this.observer = new IntersectionObserver(
        (entries) => {
          const entering = entries.some((entry) => entry.isIntersecting);
          this.visible = entering;
          if (entering && (this.pending || !this.isShowing(this.readSource()))) void this.renderPreview();
        },
        { rootMargin: VISIBLE_MARGIN },
      );
      this.observer.observe(this.dom);
    }
    window.addEventListener(THEME_CHANGE_EVENT, this.onThemeChange);
    this.editor.on("transaction", this.onTransaction);
    this.markSelection();
    this.scheduleRenderPreview();
  }

  private markSelection(): void {
    const pos = this.getPos();
    const { from, to } = this.view.state.selection;
    const inside = pos !== undefined && from > pos && to < pos + this.node.nodeSize;
    this.dom.classList.toggle(HOLDS_SELECTION, inside);
  }

  private atPosition(action: (pos: number) => void): void {
    const pos = this.getPos();
    if (pos !== undefined) action(pos);
  }

  private isShowing(source: string): boolean {
    return this.shown !== null && this.shown.source === source && this.shown.theme === currentTheme();
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type || node.attrs.language !== this.node.attrs.language) return false;
    const changed = !node.content.eq(this.node.content);
    this.node = node;
    if (changed) this.scheduleRenderPreview();
    return true;
  }

  scheduleRenderPreview(): void {
    if (this.renderTimer !== null) clearTimeout(this.renderTimer);
    this.pending = true;
    this.renderTimer = setTimeout(() => {
      this.renderTimer = null;
      if (this.visible) void this.renderPreview();
    }, RENDER_DELAY_MS);
  }

  readSource(): string {
    const pos = this.getPos();
    const node = pos === undefined ? null : this.view.state.doc.nodeAt(pos);
    return cleanMermaidSource((node?.type === this.node.type ? node : this.node).textContent);
  }

  private showError(message: string): void {
    this.previewEl.textContent = message;
    this.previewEl.classList.add("has-error");
    this.previewEl.classList.remove("is-rendered");
  }

  async renderPreview(): Promise<void> {
    this.pending = false;
    const source = this.readSource();
    const token = ++this.renderToken;
    const theme = currentTheme();
    const preview = this.previewEl;
    if (!source) {
      preview.replaceChildren();
      preview.classList.remove("is-rendered", "has-error");
      this.shown = null;
      return;
    }
    // Too big to draw within a second: the source below is the diagram.
    const tooBig = diagramTooBig(source);
    if (tooBig) {
      preview.textContent = diagramTooBigNotice(tooBig);
      preview.classList.add("is-too-big");
      preview.classList.remove("is-rendered", "has-error");
      this.shown = { source, theme };
      return;
    }
    preview.classList.remove("is-too-big");
    let mermaid: MermaidModule;
    try {
      mermaid = await loadMermaid(theme);
    } catch (error) {
      if (token === this.renderToken) {
        this.showError(mermaidErrorMessage(error));
        this.shown = null;
      }
      return;
    }
    if (token !== this.renderToken) return;
    this.mermaidModule = mermaid;
    const id = nextMermaidRenderId();
    // The emptied preview keeps its height until the new drawing is in: the renderer measures
    // its drawing, and a pane laid out meanwhile with the block shorter would lose its scroll
    // position (and the caret below the preview would jump).
    if (preview.isConnected) preview.style.minHeight = `${preview.offsetHeight}px`;
    preview.replaceChildren();
    beginMermaidRender(id);
    try {
      await mermaid.parse(source);
      if (token !== this.renderToken) return;
      const { svg } = await mermaid.render(id, source);
      if (token !== this.renderToken) return;
      preview.innerHTML = svg;
      preview.classList.add("is-rendered");
      preview.classList.remove("has-error");
      this.shown = { source, theme };
    } catch (error) {
      if (token === this.renderToken) {
        this.showError(mermaidErrorMessage(error));
        this.shown = null;
      }
    } finally {
      if (token === this.renderToken) preview.style.minHeight = "";
      endMermaidRender(id);
      removeMermaidTempNodes(id);
      removeStrayMermaidNodes();
    }
  }

  focusCodeBlock(): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    const { state } = this.view;
    const selection = Selection.near(state.doc.resolve(pos + 1));
    this.view.dispatch(state.tr.setSelection(selection));
    this.view.focus();
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === "selection") return false;
    return !this.contentDOM.contains(mutation.target);
  }

  destroy(): void {
    window.removeEventListener(THEME_CHANGE_EVENT, this.onThemeChange);
    this.editor.off("transaction", this.onTransaction);
    if (this.renderTimer !== null) clearTimeout(this.renderTimer);
    this.renderTimer = null;
    this.observer?.disconnect();
    this.observer = null;
  }
}

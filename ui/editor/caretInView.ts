import { Extension } from "@tiptap/core";
import { NodeSelection, Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

// The caret's line stays inside the pane, a margin away from its edges, after every change and
// every caret move by keys (the editor asks for it then), and also when the text around it
// changes height by itself (a diagram's preview redrawn above the line being typed, a formula
// typeset): once in view, it is kept in view until the user scrolls away. The bars floating
// over the pane's top (the assistant's) count as outside it.

export const CARET_MARGIN_PX = 24;
const PANE_SELECTOR = ".tiptap-editor";
// Bars laid over the top of the pane rather than in its flow.
const TOP_BAR_SELECTOR = ".selection-ai-bar";

const key = new PluginKey("caretInView");

interface Box {
  top: number;
  bottom: number;
}

function caretBox(view: EditorView): Box | null {
  const { selection } = view.state;
  if (selection instanceof NodeSelection) {
    const node = view.nodeDOM(selection.from);
    if (node instanceof HTMLElement) return node.getBoundingClientRect();
  }
  try {
    const { top, bottom } = view.coordsAtPos(selection.head, 1);
    return { top, bottom };
  } catch {
    return null;
  }
}

/** The part of the pane where the caret is seen whole: under the bars over its top. */
function visibleArea(pane: HTMLElement): Box {
  const area = pane.getBoundingClientRect();
  let top = area.top;
  const bottom = area.top + pane.clientHeight;
  const shell = pane.parentElement;
  shell?.querySelectorAll<HTMLElement>(TOP_BAR_SELECTOR).forEach((bar) => {
    if (bar.parentElement !== shell || bar.getClientRects().length === 0) return;
    const box = bar.getBoundingClientRect();
    if (box.bottom > top && box.top < area.top + pane.clientHeight / 2) top = box.bottom;
  });
  return { top, bottom };
}

function paneOf(view: EditorView): HTMLElement | null {
  return view.dom.closest<HTMLElement>(PANE_SELECTOR);
}

/** Whether the caret's line lies inside the visible part of the pane (no margin asked). */
export function caretInsidePane(view: EditorView): boolean {
  const pane = paneOf(view);
  const caret = caretBox(view);
  if (!pane || !caret) return false;
  const area = visibleArea(pane);
  return caret.top >= area.top - 1 && caret.bottom <= area.bottom + 1;
}

/** Scrolls the pane so that the caret's line is inside it with the margin; false without a pane. */
export function revealCaret(view: EditorView, margin = CARET_MARGIN_PX): boolean {
  const pane = paneOf(view);
  const caret = caretBox(view);
  if (!pane || !caret) return false;
  const area = visibleArea(pane);
  // A pane too low for the margins keeps what it can: the line at the top.
  const room = Math.max(0, Math.min(margin, (area.bottom - area.top - (caret.bottom - caret.top)) / 2));
  let move = 0;
  if (caret.top < area.top + room) move = caret.top - area.top - room;
  else if (caret.bottom > area.bottom - room)
    move = Math.min(caret.bottom - area.bottom + room, caret.top - area.top - room);
  if (move !== 0) pane.scrollTop += move;
  return true;
}

/**
 * Whether something around the caret may have to scroll sideways to show it: a code block, a
 * table, a selected node, or the pane itself when its content is wider than it.
 */
function maySideScroll(view: EditorView): boolean {
  const { selection } = view.state;
  if (selection instanceof NodeSelection) return true;
  const { $head } = selection;
  for (let depth = $head.depth; depth > 0; depth--) {
    const { spec } = $head.node(depth).type;
    if (spec.code || spec.tableRole) return true;
  }
  const pane = paneOf(view);
  return !pane || pane.scrollWidth > pane.clientWidth;
}

class CaretFollower {
  // Whether the caret is to be kept in view when the text moves by itself: from the time it was
  // brought or put in view until the pane is scrolled away from it (by the wheel, the scroll
  // bar, a script), which is any scroll to a place this did not scroll it to.
  private following = false;
  private pane: HTMLElement | null = null;
  private ownScrollTop = Number.NaN;
  private readonly resizes: ResizeObserver | null;

  constructor(readonly view: EditorView) {
    this.resizes = typeof ResizeObserver === "function" ? new ResizeObserver(this.onResize) : null;
    this.resizes?.observe(view.dom);
  }

  // The editor is built apart from the page and joins the pane later.
  private watchPane(): void {
    const pane = paneOf(this.view);
    if (pane === this.pane) return;
    this.pane?.removeEventListener("scroll", this.onScroll);
    this.pane = pane;
    pane?.addEventListener("scroll", this.onScroll, { passive: true });
  }

  private readonly onScroll = () => {
    const pane = this.pane;
    if (!pane || Math.abs(pane.scrollTop - this.ownScrollTop) < 1) return;
    this.ownScrollTop = Number.NaN;
    this.following = this.view.hasFocus() && caretInsidePane(this.view);
  };

  private readonly onResize = () => {
    if (this.following && this.view.hasFocus()) this.reveal();
  };

  /** Brings the caret's line into view; false when the editor is not in its pane. */
  reveal(): boolean {
    this.watchPane();
    if (!revealCaret(this.view)) return false;
    this.following = true;
    this.ownScrollTop = this.pane?.scrollTop ?? Number.NaN;
    return true;
  }

  update(view: EditorView, previous: EditorState): void {
    this.watchPane();
    if (this.following || !view.hasFocus()) return;
    if (view.state.doc === previous.doc && view.state.selection.eq(previous.selection)) return;
    // A caret put in view another way (a press on the text, a note just opened) is followed too.
    if (caretInsidePane(view)) this.following = true;
  }

  destroy(): void {
    this.pane?.removeEventListener("scroll", this.onScroll);
    this.resizes?.disconnect();
  }
}

export const CaretInView = Extension.create({
  name: "caretInView",
  addProseMirrorPlugins() {
    let follower: CaretFollower | null = null;
    return [
      new Plugin({
        key,
        view(view) {
          follower = new CaretFollower(view);
          return follower;
        },
        props: {
          // The line is brought in under the bars with the margin; the editor's own scrolling
          // then finds nothing to do there but scroll something sideways, and finding the
          // caret again costs a walk over the note's blocks at every key: it runs only where
          // something can scroll sideways.
          handleScrollToSelection(view) {
            const revealed = follower?.view === view ? follower.reveal() : revealCaret(view);
            return revealed && !maySideScroll(view);
          },
        },
      }),
    ];
  },
});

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
  else if (caret.bottom > area.bottom - room) move = Math.min(caret.bottom - area.bottom + room, caret.top - area.top - room);
  if (move !== 0) pane.scrollTop += move;
  return true;
}

// Scrolling by the user's own hand: the wheel, the scroll bar, a touch.
const SCROLL_GESTURES = ["wheel", "touchmove"] as const;

class CaretFollower {
  // Whether the caret is to be kept in view when the text moves by itself: from the time it was
  // brought or put in view until the user scrolls the pane by hand. Scroll events cannot tell:
  // the pane also scrolls when the text shrinks or grows, or when this scrolls it.
  private following = false;
  private pane: HTMLElement | null = null;
  private readonly resizes: ResizeObserver | null;

  constructor(private readonly view: EditorView) {
    this.resizes = typeof ResizeObserver === "function" ? new ResizeObserver(this.onResize) : null;
    this.resizes?.observe(view.dom);
  }

  // The editor is built apart from the page and joins the pane later.
  private watchPane(): void {
    const pane = paneOf(this.view);
    if (pane === this.pane) return;
    this.unwatchPane();
    this.pane = pane;
    if (!pane) return;
    for (const gesture of SCROLL_GESTURES) pane.addEventListener(gesture, this.onGesture, { passive: true });
    pane.addEventListener("pointerdown", this.onPress);
  }

  private unwatchPane(): void {
    if (!this.pane) return;
    for (const gesture of SCROLL_GESTURES) this.pane.removeEventListener(gesture, this.onGesture);
    this.pane.removeEventListener("pointerdown", this.onPress);
  }

  private readonly onGesture = () => {
    this.following = false;
  };

  // A press on the pane itself, not on its text, is one on its scroll bar.
  private readonly onPress = (event: PointerEvent) => {
    if (event.target === this.pane) this.following = false;
  };

  private readonly onResize = () => {
    this.watchPane();
    if (this.following && this.view.hasFocus()) revealCaret(this.view);
  };

  update(view: EditorView, previous: EditorState): void {
    this.watchPane();
    if (this.following || !view.hasFocus()) return;
    if (view.state.doc === previous.doc && view.state.selection.eq(previous.selection)) return;
    // A caret put in view another way (a press on the text, a note just opened) is followed too.
    if (caretInsidePane(view)) this.following = true;
  }

  revealed(): void {
    this.watchPane();
    this.following = true;
  }

  destroy(): void {
    this.unwatchPane();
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
          // then finds nothing to do there and only scrolls a code block sideways.
          handleScrollToSelection(view) {
            if (revealCaret(view)) follower?.revealed();
            return false;
          },
        },
      }),
    ];
  },
});

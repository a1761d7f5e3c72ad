import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView, NodeView } from "@tiptap/pm/view";
import { shownBlocks } from "./nearViewport";
import { movedByLayout } from "./topLevelUpdate";
import { topLevelDrawings, type BlockDrawing } from "./viewInternals";

// The stand-ins of a long note's blocks far from the viewport. Each is an empty element of
// its block's height; of a run of them, all but the last are taken out of the page and the
// last stands for the whole run at their summed height. The page so holds, lays out and
// paints only the blocks near the viewport and a few spacers, however long the note. Out of
// the page, not merely hidden: at every move of the caret the engine does work for each
// element of the editable text, hidden or not (in WebKit, 10-15 ms a key with twelve
// thousand hidden stand-ins against 3-5 ms without them). A stand-in out of the page is
// drawn by an empty fragment in the view's drawing tree, which the view puts in its place as
// nothing; the element waits beside it until shown again.

// Measured heights of blocks seen in the page, by node: an unchanged block keeps its node.
const heights = new WeakMap<PMNode, number>();
// The stand-ins' elements.
const standInElements = new WeakSet<Element>();
// Counts the stand-ins made and removed in a view: the runs are folded again on a change.
const versions = new WeakMap<EditorView, number>();

interface Metrics {
  line: number;
  width: number;
  char: number;
  gap: number;
}

const metricsOf = new WeakMap<EditorView, Metrics>();

function metrics(view: EditorView): Metrics {
  const known = metricsOf.get(view);
  if (known) return known;
  const laidOut = view.dom.isConnected && view.dom.clientWidth > 0;
  const style = laidOut ? getComputedStyle(view.dom) : null;
  const char = parseFloat(style?.fontSize ?? "") || 15;
  const line = parseFloat(style?.lineHeight ?? "") || char * 1.75;
  // Blocks are .75em apart (noteEditor.css).
  const found = { line, width: laidOut ? view.dom.clientWidth : 720, char, gap: char * 0.75 };
  if (laidOut) metricsOf.set(view, found);
  return found;
}

function textLines(text: string, { width, char }: Metrics): number {
  // Wide characters take a full em, others about half of one.
  let ems = 0;
  for (let i = 0; i < text.length; i++) ems += text.charCodeAt(i) > 0x2e7f ? 1 : 0.55;
  return Math.max(1, Math.ceil((ems * char) / width));
}

/** A guess at the height of a block never seen in the page, from its text. */
export function estimateHeight(node: PMNode, metrics: Metrics): number {
  let lines = 0;
  let blocks = 0;
  const count = (block: PMNode) => {
    blocks += 1;
    if (block.type.spec.code) lines += block.textContent.split("\n").length;
    else if (block.isTextblock) lines += textLines(block.textContent, metrics);
    else lines += block.type.name === "image" ? 8 : 2;
  };
  if (node.isTextblock || node.isLeaf) count(node);
  else
    node.descendants((child) => {
      if (!child.isTextblock && !child.isLeaf) return true;
      count(child);
      return false;
    });
  return Math.round(Math.max(1, lines) * metrics.line + Math.max(0, blocks - 1) * metrics.gap * 0.6);
}

const bump = (view: EditorView) => versions.set(view, (versions.get(view) ?? 0) + 1);
export const standInVersion = (view: EditorView) => versions.get(view) ?? 0;

/** The empty view of a block kept out of the page. */
class StandIn implements NodeView {
  readonly dom: HTMLElement;
  /** The height of the block it stands for. */
  height = 0;
  /** The height it is shown at in the page; null once folded away. */
  shown: number | null = null;
  /** Its drawing while folded away (made on first use). */
  fragment: DocumentFragment | null = null;
  private current: PMNode;

  constructor(
    node: PMNode,
    private readonly view: EditorView,
    private readonly drawFull: (decorations: readonly unknown[]) => boolean,
  ) {
    this.dom = document.createElement("div");
    this.dom.className = "block-stand-in";
    this.dom.contentEditable = "false";
    movedByLayout(this.dom);
    standInElements.add(this.dom);
    this.current = node;
    this.size(node);
    bump(view);
  }

  private size(shown: PMNode): void {
    this.height = heights.get(shown) ?? estimateHeight(shown, metrics(this.view));
    this.dom.style.height = `${this.height}px`;
    this.shown = this.height;
  }

  update(next: PMNode, decorations: readonly unknown[]): boolean {
    if (next.type !== this.current.type || this.drawFull(decorations)) return false;
    if (next !== this.current) {
      this.size(next);
      bump(this.view);
    }
    this.current = next;
    return true;
  }

  ignoreMutation = () => true;
  selectNode() {}
  deselectNode() {}
  destroy() {
    bump(this.view);
  }
}

export function standIn(
  node: PMNode,
  view: EditorView,
  drawFull: (decorations: readonly unknown[]) => boolean,
): NodeView {
  return new StandIn(node, view, drawFull);
}

export const isStandIn = (element: Element) => standInElements.has(element);

/** Records the heights of blocks `first` to `last` where they are shown in full. */
export function measure(view: EditorView, first: number, last: number): void {
  const drawings = topLevelDrawings(view);
  const { doc } = view.state;
  if (drawings.length !== doc.childCount) return;
  for (let i = Math.max(0, first); i <= last && i < doc.childCount; i++) {
    const element = drawings[i].dom;
    if (element instanceof HTMLElement && element.isConnected && !isStandIn(element))
      heights.set(doc.child(i), element.offsetHeight);
  }
}

/**
 * The stand-in of a block's drawing, in the page or folded away; null for a block drawn in
 * full, or for a stand-in the view wrapped in a decoration's element (left as drawn).
 */
function standInOf(drawing: BlockDrawing): StandIn | null {
  const view = drawing.spec;
  if (!(view instanceof StandIn)) return null;
  return drawing.dom === view.dom || drawing.dom === view.fragment ? view : null;
}

/** The element in the page that draws block `index`, or null where none does (a stand-in folded away). */
export function blockElement(view: EditorView, index: number): HTMLElement | null {
  const dom = topLevelDrawings(view)[index]?.dom;
  return dom instanceof HTMLElement && dom.parentNode === view.dom ? dom : null;
}

/** What one element in the layout stands for: a block, or a run of stand-ins. */
export interface Segment {
  element: HTMLElement;
  first: number;
  last: number;
  /** For a run: each block's height and the gap after it. */
  slots?: number[];
}

const segmentsOf = new WeakMap<EditorView, Map<Element, Segment>>();

export const segmentOf = (view: EditorView, element: Element) => segmentsOf.get(view)?.get(element);

/** Shows a stand-in at `height`, in the page after `previous` (the element before it there, or none). */
function show(view: EditorView, drawing: BlockDrawing, standIn: StandIn, height: number, previous: Node | null): void {
  const element = standIn.dom;
  if (standIn.shown === null) {
    drawing.dom = drawing.nodeDOM = element;
    view.dom.insertBefore(element, previous ? previous.nextSibling : view.dom.firstChild);
  }
  if (standIn.shown === height) return;
  element.style.height = `${height}px`;
  standIn.shown = height;
}

function foldAway(drawing: BlockDrawing, standIn: StandIn): void {
  if (standIn.shown === null) return;
  standIn.fragment ??= standIn.dom.ownerDocument.createDocumentFragment();
  drawing.dom = drawing.nodeDOM = standIn.fragment;
  standIn.dom.remove();
  standIn.shown = null;
}

/** Takes each run of stand-ins out of the page but its last, which stands for the run. */
export function foldRuns(view: EditorView): void {
  const drawings = topLevelDrawings(view);
  const count = drawings.length;
  const { gap } = metrics(view);
  // Drawings that are not a block (a gap cursor) leave every stand-in in the page.
  const folds = count === view.state.doc.childCount;
  const segments = new Map<Element, Segment>();
  // The last element in the page before the drawing at hand.
  let previous: Node | null = null;
  const placed = (drawing: BlockDrawing) => {
    if (drawing.dom.parentNode === view.dom) previous = drawing.dom;
  };
  for (let i = 0; i < count;) {
    const drawing = drawings[i];
    const standIn = standInOf(drawing);
    if (!standIn) {
      if (drawing.dom instanceof HTMLElement) segments.set(drawing.dom, { element: drawing.dom, first: i, last: i });
      placed(drawing);
      i += 1;
      continue;
    }
    if (!folds) {
      show(view, drawing, standIn, standIn.height, previous);
      segments.set(standIn.dom, { element: standIn.dom, first: i, last: i });
      placed(drawing);
      i += 1;
      continue;
    }
    let last = i;
    while (last + 1 < count && standInOf(drawings[last + 1])) last += 1;
    const slots: number[] = [];
    for (let k = i; k <= last; k++) {
      const member = standInOf(drawings[k])!;
      slots.push(member.height + gap);
      if (k < last) foldAway(drawings[k], member);
    }
    const tail = standInOf(drawings[last])!;
    show(view, drawings[last], tail, slots.reduce((sum, slot) => sum + slot, 0) - gap, previous);
    segments.set(tail.dom, { element: tail.dom, first: i, last, slots });
    placed(drawings[last]);
    i = last + 1;
  }
  segmentsOf.set(view, segments);
  if (folds) shownBlocks.set(view.dom, [...segments.keys()]);
  else shownBlocks.delete(view.dom);
}

import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView, NodeView } from "@tiptap/pm/view";
import { shownBlocks } from "./nearViewport";

// The stand-ins of a long note's blocks far from the viewport. Each is an empty element of
// its block's height; of a run of them, all but the last are taken out of the layout and the
// last stands for the whole run at their summed height. The page so lays out only the blocks
// near the viewport and a few spacers, however long the note.

// Measured heights of blocks seen in the page, by node: an unchanged block keeps its node.
const heights = new WeakMap<PMNode, number>();
// The height each stand-in stands for, and what it is shown at now (absent: folded away).
const sizes = new WeakMap<Element, number>();
const shownAt = new WeakMap<Element, number>();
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
export function standIn(node: PMNode, view: EditorView, drawFull: (decorations: readonly unknown[]) => boolean): NodeView {
  const dom = document.createElement("div");
  dom.className = "block-stand-in";
  dom.contentEditable = "false";
  const size = (shown: PMNode) => {
    const height = heights.get(shown) ?? estimateHeight(shown, metrics(view));
    sizes.set(dom, height);
    dom.style.height = `${height}px`;
    shownAt.set(dom, height);
  };
  size(node);
  bump(view);
  let current = node;
  return {
    dom,
    update(next, decorations) {
      if (next.type !== current.type || drawFull(decorations)) return false;
      if (next !== current) {
        size(next);
        bump(view);
      }
      current = next;
      return true;
    },
    ignoreMutation: () => true,
    selectNode() {},
    deselectNode() {},
    destroy: () => bump(view),
  };
}

export const isStandIn = (element: Element) => sizes.has(element);

/** Records the heights of blocks `first` to `last` where they are shown in full. */
export function measure(view: EditorView, first: number, last: number): void {
  const children = view.dom.children;
  const { doc } = view.state;
  if (children.length !== doc.childCount) return;
  for (let i = Math.max(0, first); i <= last && i < doc.childCount; i++) {
    const element = children[i] as HTMLElement;
    if (!isStandIn(element)) heights.set(doc.child(i), element.offsetHeight);
  }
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

function show(element: HTMLElement, height: number): void {
  if (shownAt.get(element) === height) return;
  if (!shownAt.has(element)) element.classList.remove("is-folded");
  element.style.height = `${height}px`;
  shownAt.set(element, height);
}

function foldAway(element: HTMLElement): void {
  if (!shownAt.has(element)) return;
  element.classList.add("is-folded");
  shownAt.delete(element);
}

/** Takes each run of stand-ins out of the layout but its last, which stands for the run. */
export function foldRuns(view: EditorView): void {
  const children = view.dom.children as HTMLCollectionOf<HTMLElement>;
  const count = children.length;
  const { gap } = metrics(view);
  // Elements that are not a block (a gap cursor) leave the runs as they are.
  const folds = count === view.state.doc.childCount;
  const segments = new Map<Element, Segment>();
  for (let i = 0; i < count; ) {
    const element = children[i];
    if (!isStandIn(element)) {
      segments.set(element, { element, first: i, last: i });
      i += 1;
      continue;
    }
    if (!folds) {
      show(element, sizes.get(element)!);
      segments.set(element, { element, first: i, last: i });
      i += 1;
      continue;
    }
    const slots: number[] = [];
    let end = i;
    for (; end < count && isStandIn(children[end]); end++) slots.push(sizes.get(children[end])! + gap);
    for (let k = i; k < end - 1; k++) foldAway(children[k]);
    const tail = children[end - 1];
    show(tail, slots.reduce((sum, slot) => sum + slot, 0) - gap);
    segments.set(tail, { element: tail, first: i, last: end - 1, slots });
    i = end;
  }
  segmentsOf.set(view, segments);
  if (folds) shownBlocks.set(view.dom, [...segments.keys()]);
  else shownBlocks.delete(view.dom);
}

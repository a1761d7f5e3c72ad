import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import type { KatexOptions } from "katex";
import { katexLoaded, loadKatex, withKatex } from "./katexLoader";
import { boundedOptions, formulaTooLongNotice, MAX_TYPESET_CHARS, SHOWN_SOURCE_CHARS } from "./mathRender";
import { schedule, watchNearViewport } from "../longNote/nearViewport";

// Formulas are typeset when they come near the viewport: a long note holds thousands of
// them, and typesetting all before the first frame would keep the note from showing. They
// are typeset a few at a time: once a frame has spent its budget, the rest wait for the
// next one, so the window keeps answering while a screen full of formulas is drawn.

export const FRAME_BUDGET_MS = 40;

const pending = new WeakMap<Element, () => void>();
const watched = new WeakSet<HTMLElement>();

// Without a layout engine (a test page) nothing can be near the viewport: typeset at once.
const canWait = () => typeof IntersectionObserver !== "undefined" && typeof requestAnimationFrame === "function";

/** Typesets pending formulas of the blocks near the viewport, until the frame's budget is spent. */
function typesetPending(root: HTMLElement, blocks: Element[]): boolean {
  // Rendered as it arrives, every formula on the screen would be typeset in one go.
  if (!katexLoaded()) {
    loadKatex().then(
      () => schedule(root),
      () => undefined,
    );
    return false;
  }
  const started = performance.now();
  let drawn = false;
  for (const block of blocks) {
    const found = block.classList.contains("math-pending") ? [block] : [...block.querySelectorAll(".math-pending")];
    for (const element of found) {
      const render = pending.get(element);
      if (!render) continue;
      if (drawn && performance.now() - started >= FRAME_BUDGET_MS) {
        schedule(root);
        return true;
      }
      pending.delete(element);
      render();
      // Laid out now, so that the budget counts the layout, the larger part of the cost.
      void (element as HTMLElement).offsetHeight;
      drawn = true;
    }
  }
  return drawn;
}

function whenNearViewport(root: HTMLElement, editor: Editor, element: Element, render: () => void): () => void {
  if (!canWait()) {
    render();
    return () => undefined;
  }
  pending.set(element, render);
  if (!watched.has(root)) {
    watched.add(root);
    const unwatch = watchNearViewport(root, (blocks) => typesetPending(root, blocks));
    editor.on("destroy", unwatch);
  } else {
    schedule(root);
  }
  return () => pending.delete(element);
}

type MathKind = "inline" | "block";

/**
 * The source of a formula too long to typeset, with the notice that says so. Only its start
 * is shown: laying out 400 KB of text took a second by itself. The whole formula stays in
 * the note and in the formula dialog.
 */
function showSource(target: HTMLElement, latex: string): void {
  const source = document.createElement("span");
  source.className = "math-source";
  source.textContent = latex.length > SHOWN_SOURCE_CHARS ? `${latex.slice(0, SHOWN_SOURCE_CHARS)}…` : latex;
  const notice = document.createElement("span");
  notice.className = "math-notice";
  notice.textContent = formulaTooLongNotice(latex.length);
  target.replaceChildren(source, notice);
}

/** The formula node views of the mathematics extension, with the typesetting deferred. */
export function lazyMathNodeView(kind: MathKind, editor: Editor, katexOptions: KatexOptions | undefined) {
  return ({ node, view }: { node: PMNode; view: EditorView }) => {
    const wrapper = document.createElement(kind === "inline" ? "span" : "div");
    wrapper.className = "tiptap-mathematics-render";
    if (editor.isEditable) wrapper.classList.add("tiptap-mathematics-render--editable");
    wrapper.dataset.type = kind === "inline" ? "inline-math" : "block-math";
    wrapper.setAttribute("data-latex", node.attrs.latex);
    const target = kind === "inline" ? wrapper : document.createElement("div");
    if (kind === "block") {
      target.className = "block-math-inner";
      wrapper.appendChild(target);
    }
    const latex: string = node.attrs.latex;
    if (latex.length > MAX_TYPESET_CHARS) {
      wrapper.classList.add("math-too-long");
      showSource(target, latex);
      return { dom: wrapper };
    }
    // Until typeset, the source holds the formula's place.
    target.textContent = latex;
    wrapper.classList.add("math-pending");
    const render = () => {
      wrapper.classList.remove("math-pending");
      withKatex((katex) => {
        try {
          katex.render(latex, target, boundedOptions(katex, katexOptions, latex));
          wrapper.classList.remove(`${kind}-math-error`);
        } catch {
          wrapper.textContent = latex;
          wrapper.classList.add(`${kind}-math-error`);
        }
      });
    };
    const cancel = whenNearViewport(view.dom, editor, wrapper, render);
    return {
      dom: wrapper,
      destroy: cancel,
    };
  };
}

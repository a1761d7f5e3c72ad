import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import type { KatexOptions } from "katex";
import { withKatex } from "./katexLoader";
import { schedule, watchNearViewport } from "../longNote/nearViewport";

// Formulas are typeset when they come near the viewport: a long note holds thousands of
// them, and typesetting all before the first frame would keep the note from showing.

const pending = new WeakMap<Element, () => void>();
const watched = new WeakSet<HTMLElement>();

// Without a layout engine (a test page) nothing can be near the viewport: typeset at once.
const canWait = () => typeof IntersectionObserver !== "undefined" && typeof requestAnimationFrame === "function";

/** Typesets the pending formulas of the blocks near the viewport. */
function typesetPending(blocks: Element[]): boolean {
  let drawn = false;
  for (const block of blocks) {
    const found = block.classList.contains("math-pending") ? [block] : [...block.querySelectorAll(".math-pending")];
    for (const element of found) {
      const render = pending.get(element);
      pending.delete(element);
      if (!render) continue;
      render();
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
    const unwatch = watchNearViewport(root, typesetPending);
    editor.on("destroy", unwatch);
  } else {
    schedule(root);
  }
  return () => pending.delete(element);
}

type MathKind = "inline" | "block";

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
    // Until typeset, the source holds the formula's place.
    target.textContent = latex;
    wrapper.classList.add("math-pending");
    const render = () => {
      wrapper.classList.remove("math-pending");
      withKatex((katex) => {
        try {
          katex.render(latex, target, katexOptions);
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

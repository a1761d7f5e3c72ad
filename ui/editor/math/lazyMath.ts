import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import katex, { type KatexOptions } from "katex";

// Formulas are typeset when they come near the viewport: a long note holds thousands of
// them, and typesetting all before the first frame would keep the note from showing.

const NEAR_VIEWPORT = "800px";
const pending = new WeakMap<Element, () => void>();
let observer: IntersectionObserver | null = null;

function whenNearViewport(element: Element, render: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    render();
    return () => undefined;
  }
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const run = pending.get(entry.target);
        pending.delete(entry.target);
        observer!.unobserve(entry.target);
        run?.();
      }
    },
    { rootMargin: NEAR_VIEWPORT },
  );
  pending.set(element, render);
  observer.observe(element);
  return () => {
    pending.delete(element);
    observer?.unobserve(element);
  };
}

type MathKind = "inline" | "block";

/** The formula node views of the mathematics extension, with the typesetting deferred. */
export function lazyMathNodeView(kind: MathKind, editor: Editor, katexOptions: KatexOptions | undefined) {
  return ({ node }: { node: PMNode }) => {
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
      try {
        katex.render(latex, target, katexOptions);
        wrapper.classList.remove(`${kind}-math-error`);
      } catch {
        wrapper.textContent = latex;
        wrapper.classList.add(`${kind}-math-error`);
      }
    };
    const cancel = whenNearViewport(wrapper, render);
    return {
      dom: wrapper,
      destroy: cancel,
    };
  };
}

import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import type { KatexOptions } from "katex";
import { schedule, watchNearViewport } from "../nearViewport";

// KaTeX is a large part of the editor and only notes with formulas need it: it is fetched
// when the first formula's view is made, not with the page, so that it is mostly there by
// the time the formula comes near the viewport.
type Katex = (typeof import("katex"))["default"];
let katexModule: Katex | null = null;
let katexLoading: Promise<Katex> | null = null;

function loadKatex(): Promise<Katex> {
  katexLoading ??= import("katex").then((module) => (katexModule = module.default));
  return katexLoading;
}

function withKatex(run: (katex: Katex) => void, failed: () => void): void {
  if (katexModule) {
    run(katexModule);
    return;
  }
  loadKatex().then(run, (reason) => {
    // A later formula tries again.
    katexLoading = null;
    console.error("loading the formula typesetter failed:", reason);
    failed();
  });
}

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
    if (!katexModule) void loadKatex().catch(() => undefined);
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
    let destroyed = false;
    const showError = () => {
      wrapper.textContent = latex;
      wrapper.classList.add(`${kind}-math-error`);
    };
    const render = () => {
      wrapper.classList.remove("math-pending");
      withKatex((katex) => {
        if (destroyed) return;
        try {
          katex.render(latex, target, katexOptions);
          wrapper.classList.remove(`${kind}-math-error`);
        } catch {
          showError();
        }
      }, () => {
        if (!destroyed) showError();
      });
    };
    const cancel = whenNearViewport(view.dom, editor, wrapper, render);
    return {
      dom: wrapper,
      destroy: () => {
        destroyed = true;
        cancel();
      },
    };
  };
}

import type { Editor } from "@tiptap/core";
import tippy, { type Instance } from "tippy.js";

const NOTICE_MS = 6000;
let current: Instance | null = null;

/** A short notice by the cursor that goes away on its own, on a click or a key. */
export function showNoticeAtCursor(editor: Editor, message: string): void {
  current?.destroy();
  const box = document.createElement("div");
  box.className = "slash-notice";
  box.setAttribute("role", "alert");
  box.textContent = message;
  const at = editor.state.selection.from;
  const rect = () => {
    try {
      const c = editor.view.coordsAtPos(at);
      return new DOMRect(c.left, c.top, 0, c.bottom - c.top);
    } catch {
      return editor.view.dom.getBoundingClientRect();
    }
  };
  const instance = tippy(document.body, {
    getReferenceClientRect: rect,
    appendTo: () => document.body,
    content: box,
    showOnCreate: true,
    interactive: false,
    trigger: "manual",
    placement: "bottom-start",
    theme: "slash-menu",
    onHidden: (self) => self.destroy(),
  });
  current = instance;
  const dom = editor.view.dom;
  const close = () => {
    window.clearTimeout(timer);
    dom.removeEventListener("keydown", close);
    editor.off("destroy", close);
    if (current === instance) current = null;
    if (!instance.state.isDestroyed) instance.hide();
  };
  const timer = window.setTimeout(close, NOTICE_MS);
  dom.addEventListener("keydown", close);
  editor.on("destroy", close);
}

import { describe, expect, it, vi } from "vitest";
import { handleLinkClick } from "./opener";

function click(href: string | null, init: MouseEventInit & { target?: string } = {}) {
  document.body.innerHTML = "";
  const link = document.createElement("a");
  if (href !== null) link.setAttribute("href", href);
  if (init.target) link.setAttribute("target", init.target);
  const inner = document.createElement("span");
  inner.textContent = "link";
  link.append(inner);
  document.body.append(link);
  const open = vi.fn();
  const event = new MouseEvent("click", { bubbles: true, cancelable: true, ...init });
  inner.addEventListener("click", (e) => handleLinkClick(e as MouseEvent, open), { once: true });
  inner.dispatchEvent(event);
  return { open, prevented: event.defaultPrevented };
}

describe("handleLinkClick", () => {
  const cases: [string, string | null, MouseEventInit & { target?: string }, string | null][] = [
    ["plain click on a _blank https link", "https://example.org/a", { target: "_blank" }, "https://example.org/a"],
    ["ctrl-click without _blank", "http://example.org/", { ctrlKey: true }, "http://example.org/"],
    ["shift-click without _blank", "mailto:a@b.c", { shiftKey: true }, "mailto:a@b.c"],
    ["tel link with _blank", "tel:+4912345", { target: "_blank" }, "tel:+4912345"],
    ["plain click without _blank", "https://example.org/", {}, null],
    ["alt-click", "https://example.org/", { target: "_blank", altKey: true }, null],
    ["meta-click", "https://example.org/", { target: "_blank", metaKey: true }, null],
    ["middle click", "https://example.org/", { target: "_blank", button: 1 }, null],
    ["file link stays with the web view", "file:///etc/passwd", { target: "_blank" }, null],
    ["javascript link stays with the web view", "javascript:alert(1)", { target: "_blank" }, null],
    ["link without address", null, { target: "_blank" }, null],
  ];
  it.each(cases)("%s", (_name, href, init, opened) => {
    const { open, prevented } = click(href, init);
    if (opened) {
      expect(open).toHaveBeenCalledWith(opened);
      expect(prevented).toBe(true);
    } else {
      expect(open).not.toHaveBeenCalled();
      expect(prevented).toBe(false);
    }
  });

  it("ignores a click the page already handled", () => {
    document.body.innerHTML = '<a href="https://example.org/" target="_blank">x</a>';
    const link = document.querySelector("a")!;
    const open = vi.fn();
    link.addEventListener("click", (e) => e.preventDefault());
    link.addEventListener("click", (e) => handleLinkClick(e, open));
    link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(open).not.toHaveBeenCalled();
  });
});

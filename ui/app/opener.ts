import { openUrl } from "../native/bridge";

const OPENED_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

// Link clicks that belong to the operating system: a primary click without Meta or Alt on a
// link that targets "_blank", or any link clicked with Ctrl or Shift held, whose address is
// http, https, mailto or tel. Everything else is left to the web view.
export function handleLinkClick(event: MouseEvent, open: (url: string) => unknown = openUrl) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  const link = event
    .composedPath()
    .find((node): node is HTMLAnchorElement | SVGAElement => node instanceof Element && node.localName === "a");
  if (!link) return;
  const href = link instanceof HTMLAnchorElement ? link.href : (link.href?.baseVal ?? link.getAttribute("href"));
  if (!href) return;
  const target = link.getAttribute("target");
  if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
  let url: URL;
  try {
    url = new URL(href, document.baseURI);
  } catch {
    return;
  }
  if (!OPENED_PROTOCOLS.has(url.protocol)) return;
  event.preventDefault();
  void Promise.resolve(open(url.href)).catch(() => undefined);
}

export function installLinkOpener(target: Document = document): () => void {
  const listener = (event: MouseEvent) => handleLinkClick(event);
  target.addEventListener("click", listener);
  return () => target.removeEventListener("click", listener);
}

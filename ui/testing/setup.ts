import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { codeHighlighter } from "../editor/codeHighlighter";

// Test globals are off, so Testing Library cannot register its own clean-up.
afterEach(() => cleanup());

// jsdom lays nothing out and has no client rects for ranges; the editor's scroll-into-view
// and the popups ask for them after a test's last step, so give them empty ones.
if (typeof Range !== "undefined" && !Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () =>
    ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}

// The page fetches the code grammars with the first code block; in a test they are in from
// the start, so that a block is coloured when it is made, as on a page that has them.
await codeHighlighter.load();

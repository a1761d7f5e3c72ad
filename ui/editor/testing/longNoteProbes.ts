// What the long note's tests look at in an editor: whether its blocks are windowed, and which
// of them stand in.
import type { Editor } from "@tiptap/core";
import type { EditorView } from "@tiptap/pm/view";
import { blockWindowKey } from "../longNote/blockWindow";
import { isStandIn } from "../longNote/standIns";
import { topLevelDrawings } from "../longNote/viewInternals";

export function isWindowed(editor: Editor): boolean {
  return blockWindowKey.getState(editor.state)?.active ?? false;
}

/** Whether block `index` stands in (in the page or folded away). */
export function standsIn(view: EditorView, index: number): boolean {
  const own = topLevelDrawings(view)[index]?.spec as { dom?: unknown } | undefined;
  return own?.dom instanceof Element && isStandIn(own.dom);
}

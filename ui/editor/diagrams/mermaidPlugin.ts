import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import { DIAGRAM_LANGUAGE } from "../blockCommands";
import { MermaidBlockView } from "./MermaidBlockView";
import "./diagrams.css";

/**
 * The code block's node view: blocks of language "mermaid" get the diagram view; others stay
 * as they are. It belongs to the code block itself: node views that come with plugins make
 * the editor draw the whole document a second time when it is built.
 */
export function diagramNodeView(editor: Editor) {
  return ({ node, view, getPos }: { node: PMNode; view: EditorView; getPos: () => number | undefined }) =>
    node.attrs.language === DIAGRAM_LANGUAGE ? new MermaidBlockView(node, view, getPos, editor) : (null as never);
}

import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { DIAGRAM_LANGUAGE } from "../blockCommands";
import { MermaidBlockView } from "./MermaidBlockView";
import "./diagrams.css";

export const mermaidPluginKey = new PluginKey("mermaid-node-view");

/** Diagram blocks: code blocks of language "mermaid" get the diagram view; others stay as they are. */
export const mermaidPlugin = Extension.create({
  name: "mermaidPlugin",
  priority: 1000,
  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: mermaidPluginKey,
        props: {
          nodeViews: {
            codeBlock: (node, view, getPos) =>
              node.attrs.language === DIAGRAM_LANGUAGE
                ? new MermaidBlockView(node, view, getPos as () => number | undefined, editor)
                : (null as never),
          },
        },
      }),
    ];
  },
});

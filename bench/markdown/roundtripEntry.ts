// What the CommonMark round-trip benchmark loads from the page's editor modules.
export { Editor } from "@tiptap/core";
export { defaultMarkdownParser, defaultMarkdownSerializer } from "prosemirror-markdown";
export { createEditorExtensions } from "../../ui/editor/extensions/editorExtensions";
export { markdownStorage } from "../../ui/editor/markdown/noteMarkdown";

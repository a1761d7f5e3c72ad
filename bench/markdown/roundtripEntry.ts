// What the CommonMark round-trip benchmark loads from the page's editor modules.
export { Editor } from "@tiptap/core";
export { defaultMarkdownParser, defaultMarkdownSerializer } from "prosemirror-markdown";
export { createEditorExtensions, markdownStorage } from "../../ui/editor/extensions";

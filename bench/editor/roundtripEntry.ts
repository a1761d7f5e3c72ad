// What the Markdown round-trip benchmark loads from the page's editor modules.
export { Editor, createDocument } from "@tiptap/core";
export { default as MarkdownIt } from "markdown-it";
export { createEditorExtensions } from "../../ui/editor/extensions/editorExtensions";
export { getMarkdown, markdownStorage } from "../../ui/editor/markdown/noteMarkdown";

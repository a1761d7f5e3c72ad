import { mergeAttributes } from "@tiptap/core";
import { Link } from "@tiptap/extension-link";
import type { Plugin } from "@tiptap/pm/state";
import { autolinkOnlyWhereItCan } from "../linkTyping";
import { linkElementAttributes, linkHref, linkParseRules } from "../markdown/noteSchema";

// Every link of a note is kept as written, whatever its scheme; in the page only a safe
// address is an href (see `linkElementAttributes`).
export const NoteLink = Link.extend({
  addAttributes() {
    const attributes = (this.parent?.() ?? {}) as Record<string, object>;
    return { ...attributes, href: { ...attributes.href, parseHTML: linkHref } };
  },
  parseHTML() {
    return linkParseRules;
  },
  renderHTML({ HTMLAttributes }) {
    return ["a", linkElementAttributes(mergeAttributes(this.options.HTMLAttributes, HTMLAttributes)), 0];
  },
  addProseMirrorPlugins() {
    return ((this.parent?.() ?? []) as Plugin[]).map(autolinkOnlyWhereItCan);
  },
});

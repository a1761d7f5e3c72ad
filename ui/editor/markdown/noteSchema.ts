import { Mark, type AnyExtension } from "@tiptap/core";
import { rawHtmlContent } from "./rawHtml";
import "./noteFormat.css";

// What the note format adds to the editor's schema so that real files keep what they hold:
// raw HTML as marked text, the link around an image, and a leading front-matter block.

export const frontMatterLabel = "前置元数据（front matter）";

/** Text that was raw HTML in the note; written back as it stands. */
export const RawHtml = Mark.create({
  name: "rawHtml",
  // Typing at its edges gives ordinary text, which is escaped when written.
  inclusive: false,
  excludes: "",
  parseHTML() {
    return [{ tag: "span[data-raw-html]", getContent: rawHtmlContent }];
  },
  renderHTML() {
    return ["span", { "data-raw-html": "", class: "raw-html" }, 0];
  },
  addStorage() {
    return { markdown: { serialize: { open: "", close: "" } } };
  },
});

/** Attributes the format keeps on nodes of other extensions. */
export const formatAttributes = [
  {
    types: ["image"],
    attributes: {
      // The target of a link around the image ("[![alt](src)](href)").
      href: {
        default: null,
        parseHTML: (element: HTMLElement) => element.getAttribute("data-href"),
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.href ? { "data-href": attributes.href as string } : {},
      },
    },
  },
  {
    types: ["codeBlock"],
    attributes: {
      // A note's leading front matter, kept as the block's text.
      frontMatter: {
        default: false,
        parseHTML: (element: HTMLElement) => element.hasAttribute("data-front-matter"),
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.frontMatter
            ? { "data-front-matter": "", "data-label": frontMatterLabel, class: "front-matter" }
            : {},
      },
    },
  },
];

/**
 * Inline code that may carry a link, bold, italic or strike. It is ranked after the other
 * marks, so the writer puts its backticks innermost ("[`a`](u)", "**`x`**").
 */
export function codeAmongMarks<T extends AnyExtension>(code: T): T {
  return code.extend({ excludes: "", priority: 99 }) as unknown as T;
}

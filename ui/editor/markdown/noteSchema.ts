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
      // What the fence's info string holds after the language ("ts file=a.spec.ts").
      fenceInfo: {
        default: null,
        parseHTML: (element: HTMLElement) =>
          element.getAttribute("data-fence-info") ??
          element.querySelector("code")?.getAttribute("data-fence-info") ??
          null,
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.fenceInfo ? { "data-fence-info": attributes.fenceInfo as string } : {},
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

// Schemes whose address the page's own engine may be handed in a link's href: the link
// extension's own list. Every other address (ssh:, file:, an invented scheme, and above all
// javascript:, vbscript: and data:) stays in the document and the file, but in the editor it
// is only an attribute nothing follows; what a click does is decided where the click is.
const FOLLOWABLE = /^(?:(?:https?|ftps?|mailto|tel|callto|sms|cid|xmpp):|[^a-z]|[a-z0-9+.-]+(?:[^a-z+.:-]|$))/i;
const NEVER_FOLLOWED = new Set(["javascript:", "vbscript:", "data:"]);

/** Whether a link's address may be put in an href of the editor's own page. */
export function isFollowableAddress(href: string | null | undefined): href is string {
  if (!href) return false;
  // As the link extension compares: blanks and controls anywhere do not count.
  if (!FOLLOWABLE.test(href.replace(/[\u0000-\u0020\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000\ufeff]/g, "")))
    return false;
  try {
    return !NEVER_FOLLOWED.has(new URL(href, "inkforge://localhost/").protocol);
  } catch {
    return false;
  }
}

/** The link mark's readers: every address is kept, whatever its scheme, an empty one too. */
export const linkParseRules = [
  { tag: "a[href]", getAttrs: () => null },
  { tag: "a[data-href]", getAttrs: () => null },
];

/** The link's address as the DOM holds it (the editor's own rendering puts some in data-href). */
export function linkHref(element: HTMLElement): string | null {
  return element.getAttribute("href") ?? element.getAttribute("data-href");
}

/** The attributes of a link element in the editor: an href only where it is safe to follow. */
export function linkElementAttributes(attributes: Record<string, unknown>): Record<string, unknown> {
  const { href, ...rest } = attributes;
  if (isFollowableAddress(href as string | null)) return { ...rest, href };
  return href == null ? rest : { ...rest, "data-href": href };
}

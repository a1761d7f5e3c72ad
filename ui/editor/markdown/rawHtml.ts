import type MarkdownIt from "markdown-it";
import type StateCore from "markdown-it/lib/rules_core/state_core.mjs";
import type Token from "markdown-it/lib/token.mjs";
import { Fragment, type Node as PMNode, type Schema } from "@tiptap/pm/model";

// Raw HTML in a note is never interpreted: it is shown as the text it is. The reader still
// recognises it (as CommonMark does), so that it can be marked and written back exactly as
// it was read; text that the user types is not marked and is written escaped.

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function renderInline(tokens: Token[], idx: number): string {
  return `<span data-raw-html="">${escapeHtml(tokens[idx].content)}</span>`;
}

function renderBlock(tokens: Token[], idx: number): string {
  const content = tokens[idx].content.replace(/\n$/, "");
  return `<p data-raw-html=""><span data-raw-html="">${escapeHtml(content)}</span></p>`;
}

/**
 * Gives the HTML found in the note token types of its own, apart from the HTML that plugins
 * add (the task list's checkboxes). In an image's alt text it is plain text.
 */
function markRawHtml(state: StateCore): void {
  for (const token of state.tokens) {
    if (token.type === "html_block") token.type = "raw_html_block";
    for (const child of token.children ?? []) {
      if (child.type === "html_inline") child.type = "raw_html_inline";
      if (child.type !== "image") continue;
      for (const alt of child.children ?? []) if (alt.type === "html_inline") alt.type = "text";
    }
  }
}

const installed = new WeakSet<MarkdownIt>();

export function readRawHtmlAsText(md: MarkdownIt): void {
  if (installed.has(md)) return;
  installed.add(md);
  // Lets markdown-it find the HTML; the renderers below turn it into escaped text.
  md.options.html = true;
  md.core.ruler.after("inline", "raw_html", markRawHtml);
  md.renderer.rules.raw_html_inline = renderInline;
  md.renderer.rules.raw_html_block = renderBlock;
}

/**
 * The content of a raw-HTML span: its text exactly, white space included, each line feed
 * (or line break of a copied span) a line break of its own.
 */
export function rawHtmlContent(dom: Node, schema: Schema): Fragment {
  const nodes: PMNode[] = [];
  const visit = (node: Node) => {
    if (node.nodeType === 3) {
      (node as Text).data.split("\n").forEach((line, i) => {
        if (i > 0) nodes.push(schema.nodes.hardBreak.create());
        if (line) nodes.push(schema.text(line));
      });
    } else if ((node as Element).tagName === "BR") {
      nodes.push(schema.nodes.hardBreak.create());
    } else {
      node.childNodes.forEach(visit);
    }
  };
  dom.childNodes.forEach(visit);
  return Fragment.fromArray(nodes);
}

export function isRawHtml(node: PMNode): boolean {
  return node.marks.some((mark) => mark.type.name === "rawHtml");
}

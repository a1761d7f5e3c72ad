import { DOMParser as PMDOMParser, type ParseOptions, type Schema, type TagParseRule } from "@tiptap/pm/model";

// Inline code keeps its text exactly, blanks included. The document parser squeezes white
// space everywhere outside preformatted elements and trims it at the end of a text block,
// code or not. A block holding code whose blanks would be touched is therefore parsed with
// its white space kept, and its other text is squeezed here beforehand, as the parser would.

const KEEP = "data-keep-white-space";
const COLLAPSIBLE = /[ \t\r\n\f]+/g;
const ENDS_BLANK = /[ \t\r\n\f]$/;
// Elements whose inline content makes one text block (or, in a list item, runs of it).
const TEXT_BLOCKS = new Set(["P", "H1", "H2", "H3", "H4", "H5", "H6", "LI", "TD", "TH"]);
const BLOCKS = new Set([
  ...TEXT_BLOCKS,
  "UL",
  "OL",
  "BLOCKQUOTE",
  "PRE",
  "DIV",
  "TABLE",
  "THEAD",
  "TBODY",
  "TR",
  "HR",
  "IMG",
]);

/** Whether the parser would change this code text's white space somewhere. */
function isTouched(text: string): boolean {
  return /[ \t\r\n\f]{2}|[\t\r\n\f]|^[ \t\r\n\f]|[ \t\r\n\f]$/.test(text);
}

function isCode(node: Node): boolean {
  return !!(node.parentElement?.closest("code") && !node.parentElement.closest("pre"));
}

/** Text that the parser takes as it stands (raw HTML is read by a rule of its own). */
function isKeptAsIs(node: Node): boolean {
  return !!node.parentElement?.closest("[data-raw-html]");
}

/** Squeezes the white space of every text in `block` but code's, as the parser would. */
function squeeze(block: Element): void {
  // The text of the text block being read, in order, and whether it is code.
  // An atom (a formula) stands in the run as text that is kept.
  let run: { node: Text; code: boolean }[] = [];
  const finish = () => {
    const last = run[run.length - 1];
    if (last && !last.code) last.node.data = last.node.data.replace(/[ \t\r\n\f]+$/, "");
    run = [];
  };
  const visit = (node: Node) => {
    if (node.nodeType === 3) {
      const text = node as Text;
      if (isKeptAsIs(text)) return;
      if (isCode(text)) {
        run.push({ node: text, code: true });
        return;
      }
      if (!run.length && !/[^ \t\r\n\f]/.test(text.data) && !TEXT_BLOCKS.has(text.parentElement?.tagName ?? "")) {
        text.data = "";
        return;
      }
      let value = text.data.replace(COLLAPSIBLE, " ");
      const before = run[run.length - 1];
      const afterBreak = text.previousSibling?.nodeName === "BR";
      // (Blanks that end code are code's own: the blank after them stays.)
      if (value.startsWith(" ") && (!before || afterBreak || (!before.code && ENDS_BLANK.test(before.node.data))))
        value = value.slice(1);
      text.data = value;
      if (value) run.push({ node: text, code: false });
      return;
    }
    if (node.nodeType !== 1) return;
    const element = node as Element;
    if (element.tagName === "BR") {
      const last = run[run.length - 1];
      if (last && !last.code) last.node.data = last.node.data.replace(/[ \t\r\n\f]+$/, "");
      return;
    }
    if (element.hasAttribute("data-type") && !element.textContent) {
      run.push({ node: document.createTextNode("x"), code: true });
      return;
    }
    if (element.hasAttribute("data-raw-html")) {
      if (element.textContent) run.push({ node: document.createTextNode(element.textContent), code: false });
      return;
    }
    const block = BLOCKS.has(element.tagName);
    if (block) finish();
    // A code block's text is the block's own.
    if (element.tagName === "PRE") return;
    element.childNodes.forEach(visit);
    if (block) finish();
  };
  visit(block);
}

/**
 * Marks each text block holding code whose blanks the parser would touch, and squeezes the
 * block's other text itself; such a block is then parsed keeping white space (`keepCodeWhiteSpace`).
 */
export function markCodeWhiteSpace(root: Element): void {
  for (const code of [...root.querySelectorAll("code")]) {
    if (code.closest("pre") || !isTouched(code.textContent ?? "")) continue;
    // The outermost text block around it: a list item's nested lists are parsed inside its
    // own context, so the item carries the mark for all of them.
    let block: Element | null = null;
    for (let at = code.parentElement; at && at !== root; at = at.parentElement)
      if (TEXT_BLOCKS.has(at.tagName)) block = at;
    if (!block || block.hasAttribute(KEEP)) continue;
    block.setAttribute(KEEP, "");
    squeeze(block);
  }
}

// The parser's own hook for choosing an element's rule (it has no typing of its own).
type WithRuleFromNode = ParseOptions & { ruleFromNode?: (dom: Node) => Omit<TagParseRule, "tag"> | null };

/** Parse options that read the blocks `markCodeWhiteSpace` marked with their white space kept. */
export function keepCodeWhiteSpace(schema: Schema, given: ParseOptions = {}): ParseOptions {
  const options = given as WithRuleFromNode;
  let rules: readonly TagParseRule[] | null = null;
  const ruleFor = (dom: HTMLElement): Omit<TagParseRule, "tag"> | null => {
    rules ??= PMDOMParser.fromSchema(schema).rules.filter((rule): rule is TagParseRule => "tag" in rule);
    for (const rule of rules) {
      if (!rule.node || !dom.matches(rule.tag) || rule.context) continue;
      const attrs = rule.getAttrs ? rule.getAttrs(dom) : rule.attrs;
      if (attrs === false) continue;
      // All of it: a run of blanks in code that opens a cell is still text.
      return { ...rule, attrs: attrs ?? undefined, getAttrs: undefined, preserveWhitespace: "full" };
    }
    return null;
  };
  const outer = options.ruleFromNode;
  const kept: WithRuleFromNode = {
    ...options,
    ruleFromNode: (dom: Node) =>
      outer?.(dom) ?? ((dom as HTMLElement).hasAttribute?.(KEEP) ? ruleFor(dom as HTMLElement) : null),
  };
  return kept;
}

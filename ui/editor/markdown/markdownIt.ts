import type MarkdownIt from "markdown-it";
import type StateBlock from "markdown-it/lib/rules_block/state_block.mjs";
import type StateCore from "markdown-it/lib/rules_core/state_core.mjs";
import type Token from "markdown-it/lib/token.mjs";
import taskListPlugin from "markdown-it-task-lists";
import { boundNesting } from "./deepNesting";
import { linkDestination } from "./markdownSerializers";
import { keptEdgeBlanks } from "./markdownText";
import { useMathRules } from "./mathMarkdown";
import { readRawHtmlAsText } from "./rawHtml";
import { keepWideTableRows } from "./wideTables";

/**
 * An item that holds only "[ ]" or "[x]" is an empty task. The task-list plugin wants a
 * blank after the box, which the reader has already trimmed away; put it back.
 */
function emptyTaskItems(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 2; i < tokens.length; i++) {
    const token = tokens[i];
    if (
      token.type === "inline" &&
      tokens[i - 1].type === "paragraph_open" &&
      tokens[i - 2].type === "list_item_open" &&
      /^\[[ xX]\]$/.test(token.content)
    ) {
      token.content += " ";
      const last = token.children?.[token.children.length - 1];
      if (last?.type === "text") last.content += " ";
    }
  }
}

const TODO = /^\[[ xX]\] /;
const HIDDEN = "\u0000";

/**
 * A task list is a bullet list of tasks only. In an ordered list, or one that mixes tasks
 * and plain items, a box is the item's text ("[ ] t"): the document has no form for them,
 * and making some items tasks split the list and added an empty task before it. The boxes
 * are hidden from the task-list plugin while it runs (`showBoxes` puts them back).
 */
function hideBoxesOutsideTaskLists(state: StateCore): void {
  const tokens = state.tokens;
  const lists: { ordered: boolean; items: number; todos: Token[] }[] = [];
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === "bullet_list_open" || token.type === "ordered_list_open") {
      lists.push({ ordered: token.type === "ordered_list_open", items: 0, todos: [] });
    } else if (token.type === "list_item_open") {
      const list = lists[lists.length - 1];
      list.items += 1;
      const inline = tokens[i + 2];
      if (tokens[i + 1]?.type === "paragraph_open" && inline?.type === "inline" && TODO.test(inline.content))
        list.todos.push(inline);
    } else if (token.type === "bullet_list_close" || token.type === "ordered_list_close") {
      const list = lists.pop()!;
      if (list.ordered || list.todos.length < list.items)
        for (const inline of list.todos) inline.content = HIDDEN + inline.content;
    }
  }
}

function showBoxes(state: StateCore): void {
  for (const token of state.tokens)
    if (token.type === "inline" && token.content.startsWith(HIDDEN)) token.content = token.content.slice(1);
}

/**
 * Escapes and references inside an image's alt text are left as "text_special" tokens,
 * which the alt text writer skips; turn them into text so that "\[" keeps its "[".
 */
function imageAltText(state: StateCore): void {
  const visit = (tokens: Token[] | null) => {
    for (const token of tokens ?? []) {
      // Code in alt text is its text, as the alt attribute shows it.
      if (token.type === "text_special" || token.type === "code_inline") token.type = "text";
      if (token.type === "image") visit(token.children);
    }
  };
  for (const token of state.tokens) {
    if (token.type === "inline") {
      for (const child of token.children ?? []) if (child.type === "image") visit(child.children);
    }
  }
}

/**
 * A link with nothing to show (`[](./a.md)`, `[ ](u)`) has no text for the link mark to sit
 * on; it is kept as the note's own source text, written back as it stands, as raw HTML is.
 */
function linksWithoutText(state: StateCore): void {
  for (const token of state.tokens) {
    const children = token.children;
    if (!children) continue;
    for (let i = 0; i < children.length; i++) {
      if (children[i].type !== "link_open" || children[i].markup === "autolink") continue;
      let end = i + 1;
      while (end < children.length && children[end].type === "text" && !/[^ \t\r\n\f]/.test(children[end].content))
        end += 1;
      if (children[end]?.type !== "link_close") continue;
      const open = children[i];
      const inner = children
        .slice(i + 1, end)
        .map((child) => child.content)
        .join("");
      const source = new state.Token("raw_html_inline", "", 0);
      source.content = `[${inner}${linkDestination(open.attrGet("href") ?? "", open.attrGet("title"))}`;
      children.splice(i, end - i + 1, source);
    }
  }
}

/**
 * Images are blocks of their own and a heading holds text only: an image in a heading
 * ("# ![logo](l.png) Title", a logo under "====") is kept there as the note's source text,
 * written back as it stands, instead of leaving the heading and taking its text along.
 */
function imagesInHeadingsAsText(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 1; i < tokens.length; i++) {
    const children = tokens[i].children;
    if (tokens[i - 1].type !== "heading_open" || !children) continue;
    children.forEach((child, at) => {
      if (child.type !== "image") return;
      const source = new state.Token("raw_html_inline", "", 0);
      source.content = `![${child.content}${linkDestination(child.attrGet("src") ?? "", child.attrGet("title"))}`;
      children[at] = source;
    });
  }
}

/**
 * Footnotes are not part of the format: "[^1]: Note." is no link reference definition (which
 * would turn each "[^1]" into a link to "Note."), so markers and notes stay plain text.
 */
function footnotesAsText(md: MarkdownIt): void {
  const rules = (md.block.ruler as unknown as { __rules__: { name: string; fn: BlockRule; alt: string[] }[] })
    .__rules__;
  const reference = rules.find((rule) => rule.name === "reference");
  if (!reference) return;
  const read = reference.fn;
  md.block.ruler.at(
    "reference",
    (state, startLine, endLine, silent) => {
      const start = state.bMarks[startLine] + state.tShift[startLine];
      if (state.src.startsWith("[^", start)) return false;
      return read(state, startLine, endLine, silent);
    },
    { alt: reference.alt },
  );
}

type BlockRule = (state: StateBlock, startLine: number, endLine: number, silent: boolean) => boolean;

type NamedRule = { name: string; fn: BlockRule; alt: string[] };

/** Runs `after` on the tokens a block rule made, each time it makes some. */
function afterBlockRule(
  md: MarkdownIt,
  name: string,
  after: (state: StateBlock, startLine: number, first: number) => void,
): void {
  const rule = (md.block.ruler as unknown as { __rules__: NamedRule[] }).__rules__.find((r) => r.name === name);
  if (!rule) return;
  const read = rule.fn;
  md.block.ruler.at(
    name,
    (state, startLine, endLine, silent) => {
      const first = state.tokens.length;
      if (!read(state, startLine, endLine, silent)) return false;
      if (!silent) after(state, startLine, first);
      return true;
    },
    { alt: rule.alt },
  );
}

const UNICODE_BLANKS = "[\\u00a0\\u1680\\u2000-\\u200a\\u202f\\u205f\\u3000]+";

/**
 * Blanks that show as such (no-break spaces, as Tab inserts them, ideographic spaces) at the
 * edges of a paragraph or heading are its text, as in CommonMark: markdown-it trims them.
 */
function keepEdgeBlanks(md: MarkdownIt): void {
  afterBlockRule(md, "paragraph", (state, startLine, first) => {
    const inline = state.tokens[first + 1];
    if (inline?.type !== "inline") return;
    inline.content = keptEdgeBlanks(state.getLines(startLine, state.line, state.blkIndent, false), inline.content);
    // A paragraph's lines start after their blanks: code spanning two lines keeps none of
    // the second line's indentation.
    if (/\n[ \t]/.test(inline.content)) inline.content = inline.content.replace(/\n[ \t]+/g, "\n");
  });
  const leading = new RegExp(`^#{1,6}[ \\t]+(${UNICODE_BLANKS})`);
  const trailing = new RegExp(`^(${UNICODE_BLANKS})(?:[ \\t]+#+)?[ \\t]*$`);
  afterBlockRule(md, "heading", (state, startLine, first) => {
    const inline = state.tokens[first + 1];
    if (inline?.type !== "inline" || !inline.content) return;
    const line = state.src.slice(state.bMarks[startLine] + state.tShift[startLine], state.eMarks[startLine]);
    const lead = leading.exec(line);
    const start = lead ? lead.index + lead[0].length : line.indexOf(inline.content);
    if (!line.startsWith(inline.content, start)) return;
    const trail = trailing.exec(line.slice(start + inline.content.length));
    inline.content = (lead?.[1] ?? "") + inline.content + (trail?.[1] ?? "");
  });
}

/** A fence's info string after its first word (the language) goes on the code as an attribute. */
function fenceInfo(state: StateCore): void {
  for (const token of state.tokens) {
    if (token.type !== "fence") continue;
    const rest = /^\S+\s+(\S[\s\S]*?)\s*$/.exec(token.info);
    if (rest) token.attrSet("data-fence-info", rest[1]);
  }
}

const configured = new WeakSet<MarkdownIt>();

/** The reading rules of the note format, added once to the reader's markdown-it instance. */
export function configureMarkdownIt(md: MarkdownIt): void {
  if (configured.has(md)) return;
  configured.add(md);
  // Every link is read as written, whatever its scheme (javascript: included): the editor
  // decides what a click on one may do, the file keeps it.
  md.validateLink = () => true;
  footnotesAsText(md);
  keepEdgeBlanks(md);
  md.use(taskListPlugin);
  md.core.ruler.before("github-task-lists", "empty_task_items", emptyTaskItems);
  md.core.ruler.before("github-task-lists", "hide_boxes_outside_task_lists", hideBoxesOutsideTaskLists);
  md.core.ruler.after("github-task-lists", "show_boxes", showBoxes);
  md.core.ruler.after("text_join", "image_alt_text", imageAltText);
  md.core.ruler.after("inline", "links_without_text", linksWithoutText);
  md.core.ruler.after("links_without_text", "images_in_headings_as_text", imagesInHeadingsAsText);
  md.core.ruler.after("block", "fence_info", fenceInfo);
  useMathRules(md);
  keepWideTableRows(md);
  readRawHtmlAsText(md);
  boundNesting(md);
  // A soft break is a blank. Written as a lone line feed, the one between two inline elements
  // ("*a*\n*b*") would be dropped as formatting white space when the HTML is read.
  const softbreak = md.renderer.rules.softbreak;
  md.renderer.rules.softbreak = (tokens, idx, options, env, self) =>
    options.breaks && softbreak ? softbreak(tokens, idx, options, env, self) : " \n";
}

import type MarkdownIt from "markdown-it";
import type StateCore from "markdown-it/lib/rules_core/state_core.mjs";
import type Token from "markdown-it/lib/token.mjs";
import taskListPlugin from "markdown-it-task-lists";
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

/**
 * Escapes and references inside an image's alt text are left as "text_special" tokens,
 * which the alt text writer skips; turn them into text so that "\[" keeps its "[".
 */
function imageAltText(state: StateCore): void {
  const visit = (tokens: Token[] | null) => {
    for (const token of tokens ?? []) {
      if (token.type === "text_special") token.type = "text";
      if (token.type === "image") visit(token.children);
    }
  };
  for (const token of state.tokens) {
    if (token.type === "inline") {
      for (const child of token.children ?? []) if (child.type === "image") visit(child.children);
    }
  }
}

const configured = new WeakSet<MarkdownIt>();

/** The reading rules of the note format, added once to the reader's markdown-it instance. */
export function configureMarkdownIt(md: MarkdownIt): void {
  if (configured.has(md)) return;
  configured.add(md);
  md.use(taskListPlugin);
  md.core.ruler.before("github-task-lists", "empty_task_items", emptyTaskItems);
  md.core.ruler.after("text_join", "image_alt_text", imageAltText);
  useMathRules(md);
  keepWideTableRows(md);
  readRawHtmlAsText(md);
  // A soft break is a blank. Written as a lone line feed, the one between two inline elements
  // ("*a*\n*b*") would be dropped as formatting white space when the HTML is read.
  const softbreak = md.renderer.rules.softbreak;
  md.renderer.rules.softbreak = (tokens, idx, options, env, self) =>
    options.breaks && softbreak ? softbreak(tokens, idx, options, env, self) : " \n";
}

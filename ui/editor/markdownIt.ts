import type MarkdownIt from "markdown-it";
import type StateCore from "markdown-it/lib/rules_core/state_core.mjs";
import taskListPlugin from "markdown-it-task-lists";
import { useMathRules } from "./mathMarkdown";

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

const configured = new WeakSet<MarkdownIt>();

/** The reading rules of the note format, added once to the reader's markdown-it instance. */
export function configureMarkdownIt(md: MarkdownIt): void {
  if (configured.has(md)) return;
  configured.add(md);
  md.use(taskListPlugin);
  md.core.ruler.before("github-task-lists", "empty_task_items", emptyTaskItems);
  useMathRules(md);
}

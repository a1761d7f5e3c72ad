import type MarkdownIt from "markdown-it";
import type StateBlock from "markdown-it/lib/rules_block/state_block.mjs";
import type StateCore from "markdown-it/lib/rules_core/state_core.mjs";

// A note's depth must not decide what is kept of it, nor how deep the reader, the page and
// the writer recurse. markdown-it drops every line after its block nesting limit; here the
// lines at that depth are kept as the note's own text (a raw block, written back as it was
// read). Emphasis inside emphasis of the same kind shows nothing more and is merged by the
// document anyway: it is merged in the tokens, so its depth never reaches the HTML, the DOM
// or the document's builders.

/** The levels left below markdown-it's limit when a container's content is read as text. */
const LEVELS_KEPT = 2;

function keepTextBeyondNesting(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  // A container opens at most two levels (a list and its item): from here on, the next one's
  // content would be past the limit.
  const limit = (state.md.options as { maxNesting?: number }).maxNesting ?? 100;
  if (state.level < limit - LEVELS_KEPT || silent) return false;
  // The lines of this container: up to the first one written less indented than its content.
  let last = startLine;
  for (let line = startLine; line < endLine; line++) {
    if (state.isEmpty(line)) continue;
    if (state.sCount[line] < state.blkIndent) break;
    last = line + 1;
  }
  const token = state.push("html_block", "", 0);
  token.map = [startLine, last];
  token.content = state.getLines(startLine, last, state.blkIndent, true);
  state.line = last;
  return true;
}

const MERGED = new Set(["em_open", "strong_open", "s_open"]);

/** Drops emphasis opened inside emphasis of the same kind, with its close. */
function mergeNestedEmphasis(state: StateCore): void {
  for (const block of state.tokens) {
    const children = block.children;
    if (!children?.length) continue;
    // Per kind, whether each emphasis still open was dropped (kinds may cross each other).
    const open = new Map<string, boolean[]>();
    let kept = 0;
    for (const token of children) {
      const kind = token.type.replace(/_close$/, "_open");
      if (MERGED.has(kind)) {
        let stack = open.get(kind);
        if (!stack) open.set(kind, (stack = []));
        if (token.type === kind) {
          stack.push(stack.length > 0);
          if (stack.length > 1) continue;
        } else if (stack.pop()) {
          continue;
        }
      }
      children[kept++] = token;
    }
    children.length = kept;
  }
}

const installed = new WeakSet<MarkdownIt>();

export function boundNesting(md: MarkdownIt): void {
  if (installed.has(md)) return;
  installed.add(md);
  md.block.ruler.before("table", "text_beyond_nesting", keepTextBeyondNesting);
  md.core.ruler.after("inline", "merge_nested_emphasis", mergeNestedEmphasis);
}

import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { AttrStep } from "@tiptap/pm/transform";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import type { LazyHighlighter } from "./codeHighlighter";
import { caretUnread, schedule, watchNearViewport } from "./longNote/nearViewport";

// Code colouring that never walks the whole note: a code block is coloured when it comes near
// the viewport, and again only when a change touches it. (The stock highlighter searches the
// whole document for code blocks on every change and colours them all up front.)

type HastNode = { type: string; value?: string; children?: HastNode[]; properties?: { className?: string[] } };

interface HighlightState {
  decorations: DecorationSet;
  /** Changes when blocks were left uncoloured that may be on screen. */
  sweep: number;
}

export const codeHighlightKey = new PluginKey<HighlightState>("lowlight");

// A change touching more code blocks than this (a whole note replaced) leaves them to the
// viewport: colouring all at once would stall on a long note.
const EAGER_BLOCKS = 12;
// About the first screens of a note, in document positions.
const OPENING_SPAN = 8000;

// Without a layout engine (a test page) nothing is ever near the viewport: colour at once.
const canWait = () => typeof IntersectionObserver !== "undefined" && typeof requestAnimationFrame === "function";

interface Options {
  name: string;
  lowlight: LazyHighlighter;
  defaultLanguage: string | null | undefined;
}

/** The block's colouring: one decoration per coloured run, and a mark that the block is done. */
function blockDecorations(node: PMNode, pos: number, options: Options): Decoration[] {
  const { defaultLanguage } = options;
  const lowlight = options.lowlight.now();
  // Left uncoloured until the grammars are in; the blocks then near the viewport are asked for.
  if (!lowlight) {
    void options.lowlight.load();
    return [];
  }
  const language = node.attrs.language || defaultLanguage;
  const text = node.textContent;
  const tree =
    language && lowlight.registered(language) ? lowlight.highlight(language, text) : lowlight.highlightAuto(text);
  const found: Decoration[] = [Decoration.node(pos, pos + node.nodeSize, {}, { codeHighlight: true })];
  let from = pos + 1;
  const visit = (nodes: HastNode[], classes: string[]) => {
    for (const child of nodes) {
      if (child.children) {
        visit(child.children, [...classes, ...(child.properties?.className ?? [])]);
        continue;
      }
      const to = from + (child.value ?? "").length;
      if (classes.length) found.push(Decoration.inline(from, to, { class: classes.join(" ") }));
      from = to;
    }
  };
  visit(tree.children as HastNode[], []);
  return found;
}

function isColoured(set: DecorationSet, pos: number, node: PMNode): boolean {
  return set.find(pos, pos + node.nodeSize, (spec) => spec.codeHighlight === true).some((d) => d.from === pos);
}

/** Colours the given blocks afresh, dropping what they had. */
function colour(
  set: DecorationSet,
  doc: PMNode,
  blocks: { node: PMNode; pos: number }[],
  options: Options,
): DecorationSet {
  if (!blocks.length) return set;
  const stale: Decoration[] = [];
  const fresh: Decoration[] = [];
  for (const { node, pos } of blocks) {
    const end = pos + node.nodeSize;
    for (const old of set.find(pos, end)) if (old.from >= pos && old.to <= end) stale.push(old);
    fresh.push(...blockDecorations(node, pos, options));
  }
  return set.remove(stale).add(doc, fresh);
}

/** Code blocks that the transaction's changes touch, in the new document. */
function touchedBlocks(tr: Transaction, name: string): { node: PMNode; pos: number }[] {
  const found = new Map<number, PMNode>();
  const size = tr.doc.content.size;
  tr.mapping.maps.forEach((map, i) => {
    const after = tr.mapping.slice(i + 1);
    // A changed attribute (a block's language) moves nothing, so its map is empty.
    const step = tr.steps[i];
    if (step instanceof AttrStep) {
      const pos = after.map(step.pos, 1);
      const node = tr.doc.nodeAt(pos);
      if (node?.type.name === name) found.set(pos, node);
    }
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const from = Math.max(0, after.map(newStart, -1) - 1);
      const to = Math.min(size, after.map(newEnd, 1) + 1);
      tr.doc.nodesBetween(from, to, (node, pos) => {
        if (node.type.name === name) found.set(pos, node);
        return !node.isTextblock;
      });
    });
  });
  return [...found].map(([pos, node]) => ({ node, pos }));
}

function blocksUpTo(doc: PMNode, name: string, end: number): { node: PMNode; pos: number }[] {
  const found: { node: PMNode; pos: number }[] = [];
  doc.nodesBetween(0, Math.min(end, doc.content.size), (node, pos) => {
    if (node.type.name === name) found.push({ node, pos });
    return !node.isTextblock;
  });
  return found;
}

const allBlocks = (doc: PMNode, name: string) => blocksUpTo(doc, name, doc.content.size);

/** Asks for the uncoloured code blocks among the blocks near the viewport. */
function colourVisible(view: EditorView, blocks: Element[], name: string): boolean {
  const state = codeHighlightKey.getState(view.state);
  if (!state) return false;
  const wanted: number[] = [];
  for (const block of blocks) {
    const pres = block.tagName === "PRE" ? [block] : [...block.querySelectorAll("pre")];
    for (const pre of pres) {
      let inside: number;
      try {
        inside = view.posAtDOM(pre, 0);
      } catch {
        continue;
      }
      const $pos = view.state.doc.resolve(inside);
      if ($pos.parent.type.name !== name || $pos.depth === 0) continue;
      const pos = $pos.before();
      if (!isColoured(state.decorations, pos, $pos.parent)) wanted.push(pos);
    }
  }
  if (!wanted.length) return false;
  // Look again next frame, once the editor has the caret the page moved.
  if (caretUnread(view)) return true;
  view.dispatch(view.state.tr.setMeta(codeHighlightKey, wanted).setMeta("addToHistory", false));
  return true;
}

export function codeHighlightPlugin(options: Options): Plugin<HighlightState> {
  const { name } = options;
  return new Plugin<HighlightState>({
    key: codeHighlightKey,
    state: {
      init: (_config, { doc }) => ({
        // The blocks a note opens on are coloured with it, not a frame later.
        decorations: colour(
          DecorationSet.empty,
          doc,
          canWait() ? blocksUpTo(doc, name, OPENING_SPAN) : allBlocks(doc, name),
          options,
        ),
        sweep: 0,
      }),
      apply: (tr, value, _old, next: EditorState) => {
        const wanted = tr.getMeta(codeHighlightKey) as number[] | undefined;
        if (!tr.docChanged && !wanted) return value;
        let { decorations, sweep } = value;
        const blocks: { node: PMNode; pos: number }[] = [];
        if (tr.docChanged) {
          decorations = decorations.map(tr.mapping, tr.doc);
          const touched = touchedBlocks(tr, name);
          if (touched.length <= EAGER_BLOCKS || !canWait()) blocks.push(...touched);
          else sweep += 1;
        }
        for (const pos of wanted ?? []) {
          const node = next.doc.nodeAt(pos);
          if (node?.type.name === name && !isColoured(decorations, pos, node)) blocks.push({ node, pos });
        }
        return { decorations: colour(decorations, next.doc, blocks, options), sweep };
      },
    },
    props: {
      decorations: (state) => codeHighlightKey.getState(state)?.decorations,
    },
    view(view) {
      if (!canWait()) return {};
      const stop = watchNearViewport(view.dom, (blocks) => colourVisible(view, blocks, name));
      const unsubscribe = options.lowlight.onLoad(() => schedule(view.dom));
      return {
        update(current, previous) {
          if (codeHighlightKey.getState(current.state)?.sweep !== codeHighlightKey.getState(previous)?.sweep)
            schedule(current.dom);
        },
        destroy() {
          unsubscribe();
          stop();
        },
      };
    },
  });
}

import { createDocument, type Editor } from "@tiptap/core";
import {
  DOMParser as PMDOMParser,
  Fragment,
  type Mark,
  Node as PMNode,
  type Schema,
  type TagParseRule,
} from "@tiptap/pm/model";
import type MarkdownIt from "markdown-it";
import type StateCore from "markdown-it/lib/rules_core/state_core.mjs";
import type Token from "markdown-it/lib/token.mjs";
import { frontMatterHtml, splitFrontMatter } from "./frontMatter";
import { stripByteOrderMark } from "./markdownText";

// Opening a note builds the document straight from markdown-it's tokens. The reader's other
// path (tokens to HTML, the HTML to a DOM, the DOM cleaned up, written out and parsed again,
// then matched against the schema's rules) costs seconds on a long note. Each top-level block
// of a kind handled here becomes nodes directly, with the same result as that path: element
// attributes still come from the schema's own rules, applied to the tags markdown-it renders,
// and text gets the same white-space treatment. Any block holding something else (raw HTML,
// task lists, images within text, ...) goes through the HTML path on its own.

type Rendered = (html: string) => string;

interface Reader {
  schema: Schema;
  md: MarkdownIt;
  env: Record<string, unknown>;
  rules: readonly TagParseRule[];
  template: HTMLTemplateElement;
  cache: Map<string, Matched | null>;
  byTag: Map<string, readonly TagParseRule[]>;
}

interface Matched {
  rule: TagParseRule;
  attrs: Record<string, unknown> | undefined;
  dom: HTMLElement;
}

const SEPARATOR = "\uE000\uE001\uE000";
const WHITESPACE = /[ \t\r\n\u000c]+/g;
// The whole-text line feeds the page's HTML reader drops between two elements.
const LONE_LINE_FEED = /^(\n\s\s|\n)$/;

/** The rules whose selector may take an element of the tag, in their order. */
function rulesFor(reader: Reader, tag: string): readonly TagParseRule[] {
  let found = reader.byTag.get(tag);
  if (!found) {
    found = reader.rules.filter((rule) => {
      const lead = /^([a-zA-Z][\w-]*)(?![\w-])/.exec(rule.tag);
      return !lead || rule.tag.includes(",") || lead[1].toLowerCase() === tag;
    });
    reader.byTag.set(tag, found);
  }
  return found;
}

/** The first of the schema's rules that takes the element, as the DOM parser picks it. */
function matchElement(reader: Reader, source: Source): Matched | null {
  const key = typeof source === "string" ? source : source.key;
  const cached = reader.cache.get(key);
  if (cached !== undefined) return cached;
  let dom: HTMLElement | null;
  const made = typeof source === "string" ? source : source.make();
  if (typeof made === "string") {
    reader.template.innerHTML = made;
    dom = reader.template.content.firstElementChild as HTMLElement | null;
  } else {
    dom = made;
  }
  let found: Matched | null = null;
  if (dom) {
    for (const rule of rulesFor(reader, dom.localName)) {
      if (!dom.matches(rule.tag) || (rule.namespace != null && dom.namespaceURI !== rule.namespace)) continue;
      // Rules that look at their surroundings are not repeated here.
      if (rule.context) break;
      const attrs = rule.getAttrs ? rule.getAttrs(dom) : rule.attrs;
      if (attrs === false) continue;
      found = { rule, attrs: attrs ?? undefined, dom };
      break;
    }
  }
  reader.cache.set(key, found);
  return found;
}

/** An element to match: its HTML, or a key for the cache and a way to make it. */
type Source = string | { key: string; make(): string | HTMLElement };

// Elements are made in a document of their own: one of the page would fetch every image.
let inert: Document | null = null;

function element(tag: string, attrs: [string, string][] | null, text = ""): Source {
  return {
    key: `${tag} ${JSON.stringify(attrs)} ${text}`,
    make: () => {
      inert ??= document.implementation.createHTMLDocument("");
      const made = inert.createElement(tag);
      for (const [name, value] of attrs ?? []) made.setAttribute(name, value);
      if (text) made.textContent = text;
      return made;
    },
  };
}

/** The element a block token opens (closed, with `inner` inside), as markdown-it renders it. */
function opened(reader: Reader, open: Token, close: Token, inner = ""): Source {
  return {
    // What markdown-it writes for the tag: its name and attributes (not the token's info).
    key: `${open.type} ${open.tag} ${JSON.stringify(open.attrs)} ${inner}`,
    make: () => openTag(reader, open, close, inner),
  };
}

function nodeRule(reader: Reader, html: Source, expected: string): Matched | null {
  const matched = matchElement(reader, html);
  if (!matched || matched.rule.node !== expected || matched.rule.ignore || matched.rule.skip) return null;
  // (A task item's content is its element's own: the items built here hold nothing else.)
  if (matched.rule.contentElement || matched.rule.preserveWhitespace === "full")
    return expected === "codeBlock" || expected === "taskItem" ? matched : null;
  return matched;
}

function markFor(reader: Reader, html: Source): Mark | null {
  const matched = matchElement(reader, html);
  if (!matched?.rule.mark || matched.rule.getContent || matched.rule.consuming === false) return null;
  return reader.schema.marks[matched.rule.mark].create(matched.attrs);
}

function renderTokens(reader: Reader, tokens: Token[]): string {
  return reader.md.renderer.render(tokens, reader.md.options, reader.env);
}

function openTag(reader: Reader, open: Token, close: Token, inner = ""): string {
  return renderTokens(reader, [open]) + inner + renderTokens(reader, [close]);
}

// ---- inline content -------------------------------------------------------------------

type Inline =
  | { text: string; code?: true }
  | { element: "br" }
  | { element: "math"; node: PMNode }
  | { element: "mark"; mark: Mark | null; children: Inline[] };

/** The inline tokens as the DOM would hold them: text runs between elements, marks nested. */
function inlineTree(reader: Reader, children: Token[]): Inline[] | null {
  const root: Inline[] = [];
  const stack: Inline[][] = [root];
  const closers: string[] = [];
  const push = (item: Inline) => {
    const into = stack[stack.length - 1];
    const last = into[into.length - 1];
    if ("text" in item && last && "text" in last && !item.code && !last.code) last.text += item.text;
    else into.push(item);
  };
  for (const token of children) {
    switch (token.type) {
      case "text":
        push({ text: token.content });
        break;
      case "softbreak":
        if (reader.md.options.breaks) return null;
        push({ text: " \n" }); // as the HTML renderer writes it
        break;
      case "hardbreak":
        push({ element: "br" });
        break;
      case "code_inline": {
        const mark = markFor(reader, element("code", token.attrs));
        if (!mark) return null;
        push({ element: "mark", mark, children: token.content ? [{ text: token.content, code: true }] : [] });
        break;
      }
      case "inline_math": {
        const matched = nodeRule(
          reader,
          element("span", [
            ["data-type", "inline-math"],
            ["data-latex", token.content],
          ]),
          "inlineMath",
        );
        if (!matched) return null;
        push({ element: "math", node: reader.schema.nodes.inlineMath.create(matched.attrs) });
        break;
      }
      case "strong_open":
      case "em_open":
      case "s_open":
      case "link_open": {
        const close = token.type.replace("_open", "_close");
        const mark = markFor(reader, element(token.tag, token.attrs, "x"));
        // A link the schema refuses leaves its text unmarked, as an element without a rule would.
        if (!mark && token.type !== "link_open") return null;
        const item: Inline = { element: "mark", mark, children: [] };
        push(item);
        stack.push(item.children);
        closers.push(close);
        break;
      }
      case "strong_close":
      case "em_close":
      case "s_close":
      case "link_close":
        if (closers.pop() !== token.type) return null;
        stack.pop();
        break;
      default:
        return null;
    }
  }
  return closers.length ? null : root;
}

/** The inline nodes the DOM parser makes of the tree, white space treated as it does. */
function inlineNodes(reader: Reader, tree: Inline[]): PMNode[] {
  const out: PMNode[] = [];
  const schema = reader.schema;
  const walk = (items: Inline[], marks: readonly Mark[]) => {
    // The page's HTML reader drops a text that is a lone line feed.
    const kept = items.filter((item) => !("text" in item && LONE_LINE_FEED.test(item.text)));
    kept.forEach((item, i) => {
      if ("text" in item) {
        // Code keeps its text exactly.
        let value = item.code ? item.text : item.text.replace(WHITESPACE, " ");
        if (!item.code && value.startsWith(" ")) {
          const before = out[out.length - 1];
          const previous = kept[i - 1];
          if (
            !before ||
            (previous && "element" in previous && previous.element === "br") ||
            (before.isText && !isCodeText(before) && TRAILING_WHITESPACE.test(before.text!))
          )
            value = value.slice(1);
        }
        if (value) out.push(schema.text(value, marks));
      } else if (item.element === "br") {
        out.push(schema.nodes.hardBreak.create(null, null, marks));
      } else if (item.element === "math") {
        out.push(item.node.mark(marks));
      } else {
        walk(item.children, item.mark ? item.mark.addToSet(marks) : marks);
      }
    });
  };
  walk(tree, []);
  // The parser trims the white space at the end of a text block (not that of code).
  const last = out[out.length - 1];
  const trailing = last?.isText && !isCodeText(last) ? TRAILING_WHITESPACE.exec(last.text!) : null;
  if (last && trailing) {
    if (trailing[0].length === last.text!.length) out.pop();
    else out[out.length - 1] = schema.text(last.text!.slice(0, -trailing[0].length), last.marks);
  }
  return out;
}

const TRAILING_WHITESPACE = /[ \t\r\n\u000c]+$/;
const isCodeText = (node: PMNode) => node.marks.some((mark) => mark.type.name === "code");

function inlineContent(reader: Reader, token: Token): PMNode[] | null {
  const tree = inlineTree(reader, token.children ?? []);
  return tree ? inlineNodes(reader, tree) : null;
}

// ---- blocks -----------------------------------------------------------------------------

/** Index just past the block that opens at `start`. */
function blockEnd(tokens: Token[], start: number): number {
  const open = tokens[start];
  if (open.nesting !== 1) return start + 1;
  let depth = 0;
  for (let i = start; i < tokens.length; i++) {
    depth += tokens[i].nesting;
    if (depth === 0) return i + 1;
  }
  return tokens.length;
}

function paragraphOf(reader: Reader, open: Token, inline: Token, close: Token): PMNode | null {
  const matched = nodeRule(reader, opened(reader, open, close), "paragraph");
  const content = matched && inlineContent(reader, inline);
  return content ? reader.schema.nodes.paragraph.create(matched!.attrs, content) : null;
}

/** A paragraph holding one image (in a link or not): the reader makes it a block image. */
function soleImage(reader: Reader, inline: Token): PMNode | null {
  const children = inline.children ?? [];
  let image: Token | undefined;
  let href: string | null = null;
  if (children.length === 1 && children[0].type === "image") image = children[0];
  else if (
    children.length === 3 &&
    children[0].type === "link_open" &&
    children[1].type === "image" &&
    children[2].type === "link_close"
  ) {
    image = children[1];
    href = children[0].attrGet("href");
  }
  if (!image) return null;
  const alt = reader.md.renderer.renderInlineAsText(image.children ?? [], reader.md.options, reader.env);
  const attrs = (image.attrs ?? []).filter(([name]) => name !== "alt");
  attrs.push(["alt", alt]);
  if (href !== null) attrs.push(["data-href", href]);
  const matched = nodeRule(reader, element("img", attrs), "image");
  return matched ? reader.schema.nodes.image.create(matched.attrs) : null;
}

function codeBlockOf(reader: Reader, token: Token, extra = ""): PMNode | null {
  const html: Source = extra || {
    key: `${token.type} ${token.info} ${JSON.stringify(token.attrs)}`,
    make: () =>
      renderTokens(reader, [
        Object.assign(Object.create(Object.getPrototypeOf(token)), token, { content: "" }) as Token,
      ]),
  };
  const matched = nodeRule(reader, html, "codeBlock");
  if (!matched) return null;
  // A code block's text keeps its white space; the final line feed is markdown-it's own.
  const text = extra ? token.content : token.content.replace(/\n$/, "");
  return reader.schema.nodes.codeBlock.create(matched.attrs, text ? reader.schema.text(text) : null);
}

/** Blocks from `start` to `end` (at one level), or null when one is not handled here. */
function blocks(
  reader: Reader,
  tokens: Token[],
  start: number,
  end: number,
  tightText?: (inline: Token) => PMNode | null,
): PMNode[] | null {
  const out: PMNode[] = [];
  for (let i = start; i < end;) {
    const next = blockEnd(tokens, i);
    const made = block(reader, tokens, i, next, tightText);
    if (!made) return null;
    out.push(...made);
    i = next;
  }
  return out;
}

function block(
  reader: Reader,
  tokens: Token[],
  start: number,
  end: number,
  tightText?: (inline: Token) => PMNode | null,
): PMNode[] | null {
  const { schema } = reader;
  const open = tokens[start];
  const close = tokens[end - 1];
  switch (open.type) {
    case "paragraph_open": {
      const inline = tokens[start + 1];
      if (end - start !== 3 || inline.type !== "inline") return null;
      if (open.hidden) {
        const made = tightText?.(inline);
        return made ? [made] : null;
      }
      const image = (inline.children ?? []).some((child) => child.type === "image") ? soleImage(reader, inline) : null;
      if (image) return [image];
      const paragraph = paragraphOf(reader, open, inline, close);
      return paragraph ? [paragraph] : null;
    }
    case "heading_open": {
      const matched = nodeRule(reader, opened(reader, open, close), "heading");
      const content = matched && end - start === 3 ? inlineContent(reader, tokens[start + 1]) : null;
      return content ? [schema.nodes.heading.create(matched!.attrs, content)] : null;
    }
    case "hr": {
      const matched = nodeRule(
        reader,
        { key: `hr ${JSON.stringify(open.attrs)}`, make: () => renderTokens(reader, [open]) },
        "horizontalRule",
      );
      return matched ? [schema.nodes.horizontalRule.create(matched.attrs)] : null;
    }
    case "fence":
    case "code_block": {
      const made = codeBlockOf(reader, open);
      return made ? [made] : null;
    }
    case "block_math": {
      const matched = nodeRule(
        reader,
        element("div", [
          ["data-type", "block-math"],
          ["data-latex", open.content],
        ]),
        "blockMath",
      );
      return matched ? [schema.nodes.blockMath.create(matched.attrs)] : null;
    }
    case "blockquote_open": {
      const matched = nodeRule(reader, opened(reader, open, close), "blockquote");
      const content = matched && blocks(reader, tokens, start + 1, end - 1);
      return content ? [schema.nodes.blockquote.create(matched!.attrs, content)] : null;
    }
    case "bullet_list_open":
    case "ordered_list_open":
      return list(reader, tokens, start, end);
    case "table_open":
      return table(reader, tokens, start, end);
    default:
      return null;
  }
}

// Blocks that, first in a list item, get an empty paragraph before them.
const LEADING_BLOCKS = new Set([
  "fence",
  "code_block",
  "blockquote_open",
  "bullet_list_open",
  "ordered_list_open",
  "hr",
  "block_math",
  "table_open",
  "heading_open",
]);

const CHECKBOX = /^<input class="task-list-item-checkbox"/;
const boxes = new Map<string, boolean>();

/** Whether the box markdown-it wrote is ticked, as the element reads. */
function isChecked(reader: Reader, html: string): boolean {
  let checked = boxes.get(html);
  if (checked === undefined) {
    reader.template.innerHTML = html;
    checked = (reader.template.content.firstElementChild as HTMLInputElement | null)?.checked ?? false;
    boxes.set(html, checked);
  }
  return checked;
}

function list(reader: Reader, tokens: Token[], start: number, end: number): PMNode[] | null {
  const { schema } = reader;
  const open = tokens[start];
  const tasks = open.attrGet("class") === "contains-task-list";
  if (open.attrGet("class") && !tasks) return null;
  const items: [number, number][] = [];
  for (let i = start + 1; i < end - 1;) {
    const next = blockEnd(tokens, i);
    // A task list holds tasks only; a list holds no tasks.
    if (tokens[i].type !== "list_item_open" || tokens[i].attrGet("class") !== (tasks ? "task-list-item" : null))
      return null;
    items.push([i, next]);
    i = next;
  }
  // Loose when an item of its own shows a paragraph.
  const loose = items.some(([from, to]) => {
    const level = tokens[from].level + 1;
    for (let i = from + 1; i < to - 1; i++)
      if (tokens[i].level === level && tokens[i].type === "paragraph_open" && !tokens[i].hidden) return true;
    return false;
  });
  const name = tasks ? "taskList" : open.type === "bullet_list_open" ? "bulletList" : "orderedList";
  const extra = `${loose} ${tasks}`;
  const matched = nodeRule(
    reader,
    {
      key: `${open.type} ${JSON.stringify(open.attrs)} ${extra}`,
      make: () => {
        const attrs: [string, string][] = [...(open.attrs ?? []), ["data-tight", loose ? "false" : "true"]];
        if (tasks) attrs.push(["data-type", "taskList"]);
        const made = (element(open.tag, attrs) as { make(): HTMLElement }).make();
        // A loose list's element holds paragraphs.
        if (loose)
          made.appendChild(made.ownerDocument.createElement("li")).appendChild(made.ownerDocument.createElement("p"));
        return made;
      },
    },
    name,
  );
  if (!matched) return null;
  const wrap = (inline: Token) => {
    const content = inlineContent(reader, inline);
    return content ? schema.nodes.paragraph.create(null, content) : null;
  };
  const itemName = tasks ? "taskItem" : "listItem";
  const made: PMNode[] = [];
  for (const [from, to] of items) {
    let inner = tokens.slice(from + 1, to - 1);
    let itemTag: Source = opened(reader, tokens[from], tokens[to - 1]);
    if (tasks) {
      // The box markdown-it puts first in the item's text becomes the item's state.
      const inline = inner[1];
      const box = inner[0]?.type === "paragraph_open" && inline?.type === "inline" ? inline.children?.[0] : undefined;
      if (box?.type !== "html_inline" || !CHECKBOX.test(box.content)) return null;
      const checked = isChecked(reader, box.content);
      inner = [...inner];
      inner[1] = Object.assign(Object.create(Object.getPrototypeOf(inline)), inline, {
        children: inline.children!.slice(1),
      });
      const itemOpen = tokens[from];
      itemTag = {
        key: `task ${JSON.stringify(itemOpen.attrs)} ${checked}`,
        make: () =>
          renderTokens(reader, [itemOpen]).replace(/>[^]*$/, ` data-type="taskItem" data-checked="${checked}">`) +
          renderTokens(reader, [tokens[to - 1]]),
      };
    }
    const item = nodeRule(reader, itemTag, itemName);
    const content = item && blocks(reader, inner, 0, inner.length, wrap);
    if (!content) return null;
    if (inner.length && LEADING_BLOCKS.has(inner[0].type)) content.unshift(schema.nodes.paragraph.create());
    const node = schema.nodes[itemName].createAndFill(item!.attrs, content);
    if (!node) return null;
    made.push(node);
  }
  const node = schema.nodes[name].createAndFill(matched.attrs, made);
  return node ? [node] : null;
}

function table(reader: Reader, tokens: Token[], start: number, end: number): PMNode[] | null {
  const { schema } = reader;
  const matched = nodeRule(reader, opened(reader, tokens[start], tokens[end - 1]), "table");
  if (!matched) return null;
  const rows: PMNode[] = [];
  for (let i = start + 1; i < end - 1; i++) {
    const token = tokens[i];
    if (
      token.type === "thead_open" ||
      token.type === "tbody_open" ||
      token.type === "thead_close" ||
      token.type === "tbody_close"
    )
      continue;
    if (token.type !== "tr_open") return null;
    const rowEnd = blockEnd(tokens, i);
    const row = nodeRule(reader, opened(reader, token, tokens[rowEnd - 1]), "tableRow");
    if (!row) return null;
    const cells: PMNode[] = [];
    for (let c = i + 1; c < rowEnd - 1; c += 3) {
      const cellOpen = tokens[c];
      const inline = tokens[c + 1];
      const name = cellOpen.type === "th_open" ? "tableHeader" : cellOpen.type === "td_open" ? "tableCell" : null;
      if (!name || inline.type !== "inline") return null;
      const content = inlineContent(reader, inline);
      if (!content) return null;
      const cell = nodeRule(reader, opened(reader, cellOpen, tokens[c + 2], content.length ? "x" : ""), name);
      if (!cell) return null;
      const inner = cell.rule.getContent
        ? cell.rule.getContent(cell.dom, schema)
        : Fragment.from(schema.nodes.paragraph.create(null, content));
      const node = schema.nodes[name].createAndFill(cell.attrs, inner);
      if (!node) return null;
      cells.push(node);
    }
    rows.push(schema.nodes.tableRow.create(row.attrs, cells));
    i = rowEnd - 1;
  }
  const node = schema.nodes.table.createAndFill(matched.attrs, rows);
  return node ? [node] : null;
}

interface Reading {
  reader: Reader;
  schema: Schema;
  note: string;
  front: ReturnType<typeof splitFrontMatter>;
  tokens: Token[];
  /** Completes tokens `from` to `to` (whole top-level blocks) with their inline content, when the note was tokenized without it. */
  finish(from: number, to: number): void;
  /** The HTML pieces' nodes, each piece's apart (throws when they do not come apart). */
  viaHtml(pieces: string[]): PMNode[][];
  /** One piece's nodes, read on its own. */
  alone(piece: string): PMNode[];
  wholeViaHtml(): PMNode;
}

type CoreRule = (state: StateCore) => void;

/**
 * The reader's core rules split where inline content is read: those before run on the whole
 * note, those from there on a part at a time. Null when no such rule is found.
 */
function coreRulesAroundInline(md: MarkdownIt): { blocks: CoreRule[]; inline: CoreRule[] } | null {
  const chain = md.core.ruler.getRules("") as CoreRule[];
  const rules = (md.core.ruler as unknown as { __rules__: { name: string; fn: CoreRule }[] }).__rules__;
  const at = chain.indexOf(rules.find((rule) => rule.name === "inline")?.fn as CoreRule);
  return at < 0 ? null : { blocks: chain.slice(0, at), inline: chain.slice(at) };
}

/**
 * The note's tokens, and how to complete a part of them. Most of the tokenizing is the inline
 * content of every block; a note read a part at a time has its blocks found at once (a part
 * can depend on what follows, such as a link's reference) and each part's inline content read
 * when the part is. The rules from the inline one on change tokens in place and only within
 * their top-level block. Where the note could hold raw HTML, everything is read at once: the
 * reading in parts looks at the HTML first.
 */
function tokenize(
  md: MarkdownIt,
  src: string,
  env: Record<string, unknown>,
  inParts: boolean,
): { tokens: Token[]; finish(from: number, to: number): void } {
  const split = inParts && !src.includes("<") ? coreRulesAroundInline(md) : null;
  if (!split) return { tokens: md.parse(src, env), finish: () => undefined };
  const state = new md.core.State(src, md, env);
  for (const rule of split.blocks) rule(state);
  const tokens = state.tokens;
  let done = 0;
  return {
    tokens,
    finish(from, to) {
      if (to <= done) return;
      const part = new md.core.State(state.src, md, env);
      part.tokens = tokens.slice(Math.max(from, done), to);
      for (const rule of split.inline) rule(part);
      done = to;
    },
  };
}

function startReading(
  editor: Editor,
  md: MarkdownIt,
  text: string,
  rendered: Rendered,
  inParts = false,
): Reading | PMNode {
  const schema = editor.schema;
  const parseOptions = editor.options.parseOptions;
  const reader: Reader = {
    schema,
    md,
    env: {},
    rules: PMDOMParser.fromSchema(schema).rules.filter((rule): rule is TagParseRule => "tag" in rule),
    template: document.createElement("template"),
    cache: new Map(),
    byTag: new Map(),
  };
  // Blocks read the other way, all in one pass: between them goes a paragraph of a text no
  // note holds, where the result is cut apart again.
  const separator = `<p>${SEPARATOR}</p>`;
  const viaHtml = (pieces: string[]): PMNode[][] => {
    const doc = createDocument(rendered(pieces.join(separator) + separator), schema, parseOptions) as PMNode;
    const parts: PMNode[][] = [[]];
    doc.forEach((node) => {
      if (node.type.name === "paragraph" && node.childCount === 1 && node.textContent === SEPARATOR) parts.push([]);
      else parts[parts.length - 1].push(node);
    });
    if (parts.length !== pieces.length + 1) throw new Error("the blocks read through HTML did not come apart");
    return parts.slice(0, -1);
  };
  // Installs the extensions' reading rules, as every reading does first.
  rendered("");

  const note = stripByteOrderMark(text);
  const front = splitFrontMatter(note);
  const wholeViaHtml = () =>
    createDocument(
      (front ? frontMatterHtml(front.block) : "") + rendered(md.render(front ? front.rest : note)),
      schema,
      parseOptions,
    ) as PMNode;
  if (note.includes(SEPARATOR)) return wholeViaHtml();
  const alone = (piece: string): PMNode[] => {
    const nodes: PMNode[] = [];
    (createDocument(rendered(piece), schema, parseOptions) as PMNode).forEach((node) => nodes.push(node));
    return nodes;
  };
  const { tokens, finish } = tokenize(md, front ? front.rest : note, reader.env, inParts);
  return { reader, schema, note, front, tokens, finish, viaHtml, alone, wholeViaHtml };
}

/**
 * Top-level blocks from token `from` on: all of them, or (with `size`) at least that many
 * positions' worth, ending where no run of blocks read the other way is cut. Nodes in order,
 * a number standing for the HTML piece of that index; `end` is the token after the last.
 */
function collect(reading: Reading, from: number, size = Infinity, withFront = false) {
  const { reader, tokens, front } = reading;
  const content: (PMNode | number)[] = [];
  const pieces: string[] = [];
  if (withFront && front) {
    const made = codeBlockOf(reader, { content: front.block } as Token, frontMatterHtml(""));
    content.push(made ?? pieces.push(frontMatterHtml(front.block)) - 1);
  }
  let pending: Token[] = [];
  let taken = 0;
  const flush = () => {
    if (pending.length) content.push(pieces.push(renderTokens(reader, pending)) - 1);
    pending = [];
  };
  let i = from;
  while (i < tokens.length) {
    const next = blockEnd(tokens, i);
    reading.finish(i, next);
    const made = block(reader, tokens, i, next);
    if (made) {
      // Enough: the part ends before this block, a run read the other way kept whole.
      if (taken >= size) break;
      flush();
      content.push(...made);
      for (const node of made) taken += node.nodeSize;
    } else {
      for (let t = i; t < next; t++) pending.push(tokens[t]);
      const lines = tokens[i].map;
      taken += lines ? (lines[1] - lines[0]) * 40 : 40;
    }
    i = next;
  }
  flush();
  return { content, pieces, end: i };
}

/**
 * The note's document. `rendered` runs the HTML path's clean-up on rendered HTML and gives
 * the HTML the document is parsed from; `parseOptions` are the editor's.
 */
export function readNoteDocument(editor: Editor, md: MarkdownIt, text: string, rendered: Rendered): PMNode {
  const reading = startReading(editor, md, text, rendered);
  if (reading instanceof PMNode) return reading;
  const { content, pieces } = collect(reading, 0, Infinity, true);
  let read: PMNode[][];
  try {
    read = pieces.length ? reading.viaHtml(pieces) : [];
  } catch {
    // The pieces did not read apart cleanly: read the whole note the other way.
    return reading.wholeViaHtml();
  }
  const nodes = content.flatMap((item) => (typeof item === "number" ? read[item] : [item]));
  return reading.schema.topNodeType.createAndFill(null, nodes) ?? reading.wholeViaHtml();
}

/** A note read a part at a time; the parts joined are its document as read whole. */
export interface NoteParts {
  /** The next top-level blocks, at least `size` positions' worth (all with none), or null at the end. */
  next(size?: number): PMNode[] | null;
}

/** HTML that reaches the page's reader as such (the note's own is written out as text). */
const liveHtml = (token: Token) =>
  token.type === "html_block" || (token.type === "html_inline" && !CHECKBOX.test(token.content));

/**
 * The note to be read a part at a time, or null when it must be read whole: HTML read as
 * such could span blocks, which only a reading of the whole note would show.
 */
export function readNoteInParts(editor: Editor, md: MarkdownIt, text: string, rendered: Rendered): NoteParts | null {
  const reading = startReading(editor, md, text, rendered, true);
  if (reading instanceof PMNode) return null;
  for (const token of reading.tokens) {
    if (liveHtml(token) || token.children?.some(liveHtml)) return null;
  }
  let at = 0;
  let first = true;
  return {
    next(size) {
      if (at >= reading.tokens.length && !first) return null;
      const { content, pieces, end } = collect(reading, at, size, first);
      first = false;
      at = end;
      let read: PMNode[][];
      try {
        read = pieces.length ? reading.viaHtml(pieces) : [];
      } catch {
        // Not met in notes without raw HTML; each piece is then read on its own.
        read = pieces.map(reading.alone);
      }
      return content.flatMap((item) => (typeof item === "number" ? read[item] : [item]));
    },
  };
}

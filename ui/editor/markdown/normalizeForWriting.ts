import { Fragment, type MarkType, type Node as PMNode } from "@tiptap/pm/model";
import { isRawHtml } from "./rawHtml";

// Reading a note collapses white space the way the document parser does: runs become one
// blank, a blank after a blank, a line break or a block start goes, and so does white space
// at a block end. The writer first applies the same rules to the document, so that what it
// writes reads back to exactly the document it wrote (and writing again gives the same text).
// Raw HTML from the note is read with its white space as it stands, and kept so here.

const COLLAPSIBLE = /[ \t\r\n\f]+/g;
const TRAILING = /[ \t\r\n\f]+$/;

function isHardBreak(node: PMNode | undefined): boolean {
  return node?.type.name === "hardBreak";
}

function normalizeInline(block: PMNode, breaksAsBlanks: boolean): PMNode {
  const schema = block.type.schema;
  const out: PMNode[] = [];
  let changed = false;

  block.forEach((child) => {
    if (isHardBreak(child) && breaksAsBlanks) {
      changed = true;
      child = schema.text(" ", child.marks);
    }
    if (!child.isText) {
      out.push(child);
      return;
    }
    // Underline has no marker in the format; dropping it here keeps it from hiding a line start.
    if (child.marks.some((mark) => mark.type.name === "underline")) {
      changed = true;
      child = child.mark(child.marks.filter((mark) => mark.type.name !== "underline"));
    }
    // Raw HTML and code keep their text exactly.
    if (isRawHtml(child) || isCode(child)) {
      out.push(child);
      return;
    }
    let text = child.text!.replace(COLLAPSIBLE, " ");
    if (text.startsWith(" ")) {
      const before = out[out.length - 1];
      if (!before || isHardBreak(before) || (before.isText && !isCode(before) && TRAILING.test(before.text!)))
        text = text.slice(1);
    }
    if (text !== child.text) changed = true;
    if (text) out.push(text === child.text ? child : schema.text(text, child.marks));
  });

  // Trailing breaks write nothing; trailing blanks are dropped by the reader.
  for (;;) {
    const last = out[out.length - 1];
    if (isHardBreak(last)) {
      out.pop();
      changed = true;
      continue;
    }
    if (last?.isText && !isCode(last) && TRAILING.test(last.text!)) {
      const text = last.text!.replace(TRAILING, "");
      out.pop();
      if (text) out.push(schema.text(text, last.marks));
      changed = true;
      continue;
    }
    break;
  }
  if (emphasisAroundCode(out)) changed = true;
  return changed ? block.copy(Fragment.fromArray(out)) : block;
}

const EMPHASIS = new Set(["bold", "italic", "strike"]);

function isCode(node: PMNode | undefined): boolean {
  return !!node?.isText && node.marks.some((mark) => mark.type.name === "code");
}

/** Whether a character next to an emphasis marker lets the marker open or close. */
function letsMarkerAct(ch: string | undefined): boolean {
  return ch === undefined || /[\s\p{P}\p{S}]/u.test(ch);
}

/** A mark type's place in the schema's order of marks (the writer opens earlier ones first). */
function rank(type: MarkType): number {
  return (type as unknown as { rank: number }).rank;
}

/**
 * The character written just outside an emphasis marker at the edge of `nodes[index]`:
 * a mark ranked before `type` that also starts (ends) there is written outside it, and its
 * own marker is punctuation.
 */
function outsideChar(nodes: PMNode[], index: number, type: MarkType, before: boolean): string | undefined {
  const node = nodes[index];
  const neighbour = nodes[before ? index - 1 : index + 1];
  const outer = node.marks.filter((mark) => rank(mark.type) < rank(type));
  if (outer.some((mark) => !neighbour || !mark.isInSet(neighbour.marks))) return "*";
  if (!neighbour) return undefined;
  if (!neighbour.isText) return neighbour.type.name === "hardBreak" ? undefined : "$";
  if (isCode(neighbour)) return "`";
  const text = neighbour.text!;
  return before ? text[text.length - 1] : text[0];
}

/**
 * Emphasis around inline code is written with its marker against a backtick, which only
 * opens (closes) with a blank or punctuation on its other side. Where the text around has
 * none, the emphasis is dropped from that code (its text stays as it is), rather than
 * letting the writer move the marker into the code.
 */
function emphasisAroundCode(nodes: PMNode[]): boolean {
  let changed = false;
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    if (!isCode(node)) continue;
    for (const mark of node.marks) {
      if (!EMPHASIS.has(mark.type.name)) continue;
      const opens = !mark.isInSet(nodes[i - 1]?.marks ?? []);
      const closes = !mark.isInSet(nodes[i + 1]?.marks ?? []);
      if (
        (opens && !letsMarkerAct(outsideChar(nodes, i, mark.type, true))) ||
        (closes && !letsMarkerAct(outsideChar(nodes, i, mark.type, false)))
      ) {
        nodes[i] = node.mark(mark.removeFromSet(node.marks));
        changed = true;
        // The code before may now be the edge of the emphasis.
        i = Math.max(-1, i - 2);
        break;
      }
    }
  }
  return changed;
}

function isCell(node: PMNode): boolean {
  const role = node.type.spec.tableRole;
  return role === "cell" || role === "header_cell";
}

const LIST_TYPES = new Set(["bulletList", "orderedList", "taskList"]);

/**
 * A block that can follow its item's paragraph without a blank line: a nested list, or a
 * code block (written fenced, which interrupts a paragraph).
 */
function canFollowTightly(node: PMNode): boolean {
  if (node.type.name === "codeBlock") return !node.attrs.frontMatter;
  if (!LIST_TYPES.has(node.type.name)) return false;
  // An ordered list that does not start at 1 cannot interrupt a paragraph.
  return node.type.name !== "orderedList" || ((node.attrs.start as number | null) ?? 1) === 1;
}

/**
 * Whether a list's items are written with blank lines inside them (a block other than a
 * nested list after the item's first block), which makes the list read back as loose.
 */
function itemsHoldBlankLines(list: PMNode): boolean {
  let found = false;
  list.forEach((item) => {
    let first = 0;
    if (item.childCount > 1 && item.child(0).type.name === "paragraph" && item.child(0).childCount === 0) first = 1;
    for (let i = first + 1; i < item.childCount; i++) {
      if (!canFollowTightly(item.child(i))) found = true;
    }
  });
  return found;
}

function normalizeNode(node: PMNode, inCell: boolean): PMNode {
  if (node.isTextblock) {
    if (node.type.spec.code) return node;
    return normalizeInline(node, inCell || node.type.name === "heading");
  }
  if (node.isLeaf) return node;
  const cell = inCell || isCell(node);
  let changed = false;
  const children: PMNode[] = [];
  node.forEach((child) => {
    const next = normalizeNode(child, cell);
    if (next !== child) changed = true;
    children.push(next);
  });
  let attrs = node.attrs;
  if (LIST_TYPES.has(node.type.name) && node.attrs.tight !== false && itemsHoldBlankLines(node)) {
    attrs = { ...node.attrs, tight: false };
    changed = true;
  }
  return changed ? node.type.create(attrs, Fragment.fromArray(children), node.marks) : node;
}

/** The document (or a copied slice's content) with white space as a reader would leave it. */
export function normalizeForWriting<T extends PMNode | Fragment>(content: T): T {
  if (content instanceof Fragment) {
    const children: PMNode[] = [];
    let changed = false;
    content.forEach((child) => {
      const next = normalizeNode(child, false);
      if (next !== child) changed = true;
      children.push(next);
    });
    return (changed ? Fragment.fromArray(children) : content) as T;
  }
  return normalizeNode(content as PMNode, false) as T;
}

/**
 * A document's top-level blocks as `normalizeForWriting` leaves them, one at a time: each is
 * normalised on its own, so a block met before (documents share the blocks an edit did not
 * touch) is looked up in `cache`.
 */
export function normalizedTopBlock(block: PMNode, cache: WeakMap<PMNode, PMNode>): PMNode {
  let next = cache.get(block);
  if (next === undefined) {
    next = normalizeNode(block, false);
    cache.set(block, next);
  }
  return next;
}

/** The document made of its normalised top-level blocks (the document itself when none changed). */
export function documentOfBlocks(doc: PMNode, blocks: readonly PMNode[]): PMNode {
  const same = blocks.length === doc.childCount && blocks.every((block, i) => block === doc.child(i));
  return same ? doc : doc.type.create(doc.attrs, Fragment.fromArray(blocks as PMNode[]), doc.marks);
}

import { Fragment, type Node as PMNode } from "@tiptap/pm/model";

// Reading a note collapses white space the way the document parser does: runs become one
// blank, a blank after a blank, a line break or a block start goes, and so does white space
// at a block end. The writer first applies the same rules to the document, so that what it
// writes reads back to exactly the document it wrote (and writing again gives the same text).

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
    let text = child.text!.replace(COLLAPSIBLE, " ");
    if (text.startsWith(" ")) {
      const before = out[out.length - 1];
      if (!before || isHardBreak(before) || (before.isText && before.text!.endsWith(" "))) text = text.slice(1);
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
    if (last?.isText && TRAILING.test(last.text!)) {
      const text = last.text!.replace(TRAILING, "");
      out.pop();
      if (text) out.push(schema.text(text, last.marks));
      changed = true;
      continue;
    }
    break;
  }
  return changed ? block.copy(Fragment.fromArray(out)) : block;
}

function isCell(node: PMNode): boolean {
  const role = node.type.spec.tableRole;
  return role === "cell" || role === "header_cell";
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
  return changed ? node.copy(Fragment.fromArray(children)) : node;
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

import { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import MarkdownIt from "markdown-it";
import type Token from "markdown-it/lib/token.mjs";
import { afterAll, describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/editorExtensions";
import { getMarkdown } from "./noteMarkdown";
import { generator } from "./fixtures/generatedDocuments";
import { realStyleNotes } from "./fixtures/realFileNotes";
import { normaliseAddress } from "./markdownSerializers";

// Nothing a note holds may get lost on the way in or out: every word, link target, image
// address and code span of the input is in the document read and in the text written back.

interface Inventory {
  words: string[];
  targets: Set<string>;
  images: Set<string>;
  code: Set<string>;
}

const WORD = /[\p{L}\p{N}]+/gu;

function wordsOf(text: string): string[] {
  return text.match(WORD) ?? [];
}

function codeText(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function emptyInventory(): Inventory {
  return { words: [], targets: new Set(), images: new Set(), code: new Set() };
}

function documentInventory(doc: PMNode): Inventory {
  const inventory = emptyInventory();
  doc.descendants((node) => {
    if (node.type.name === "image") {
      inventory.images.add(normaliseAddress(node.attrs.src ?? ""));
      if (node.attrs.href) inventory.targets.add(normaliseAddress(node.attrs.href));
      inventory.words.push(...wordsOf(node.attrs.alt ?? ""));
    } else if (node.type.name === "blockMath") {
      inventory.words.push(...wordsOf(node.attrs.latex));
    } else if (node.isTextblock) {
      let text = "";
      let code = "";
      const endCode = () => {
        if (code.trim()) inventory.code.add(codeText(code));
        code = "";
      };
      node.forEach((child) => {
        if (child.isText) text += child.text;
        else if (child.type.name === "inlineMath") text += ` ${child.attrs.latex} `;
        else text += "\n";
        const link = child.marks.find((mark) => mark.type.name === "link");
        if (link) inventory.targets.add(normaliseAddress(link.attrs.href));
        if (child.isText && child.marks.some((mark) => mark.type.name === "code") && !node.type.spec.code)
          code += child.text;
        else endCode();
      });
      endCode();
      inventory.words.push(...wordsOf(text));
      return false;
    }
    return true;
  });
  return inventory;
}

// An independent reading of Markdown text, by markdown-it as it comes (raw HTML as HTML).
const reference = new MarkdownIt({ html: true });

function textInventory(markdown: string): Inventory {
  const inventory = emptyInventory();
  const visit = (tokens: Token[]) => {
    for (const token of tokens) {
      if (["fence", "code_block", "html_block"].includes(token.type)) inventory.words.push(...wordsOf(token.content));
      if (token.type !== "inline") continue;
      // A block's inline text as one string, so that words across elements stay whole.
      let text = "";
      for (const child of token.children ?? []) {
        if (child.type === "link_open") inventory.targets.add(child.attrGet("href") ?? "");
        if (child.type === "code_inline") inventory.code.add(codeText(child.content));
        if (["text", "code_inline", "html_inline"].includes(child.type)) text += child.content;
        else if (child.type === "softbreak" || child.type === "hardbreak") text += "\n";
        else if (child.type === "image") {
          inventory.images.add(child.attrGet("src") ?? "");
          inventory.words.push(...wordsOf(child.content));
          text += "\n";
        }
      }
      inventory.words.push(...wordsOf(text));
    }
  };
  visit(reference.parse(markdown, {}));
  return inventory;
}

/** What of `expected` is missing from `actual` (words counted). */
function missing(expected: Inventory, actual: Inventory) {
  const counts = new Map<string, number>();
  for (const word of actual.words) counts.set(word, (counts.get(word) ?? 0) + 1);
  const words: string[] = [];
  for (const word of expected.words) {
    const left = counts.get(word) ?? 0;
    if (left > 0) counts.set(word, left - 1);
    else words.push(word);
  }
  const lacking = (a: Set<string>, b: Set<string>) => [...a].filter((x) => !b.has(x));
  const result = {
    words,
    targets: lacking(expected.targets, actual.targets),
    images: lacking(expected.images, actual.images),
    code: lacking(expected.code, actual.code),
  };
  return Object.values(result).some((list) => list.length) ? result : null;
}

const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
afterAll(() => editor.destroy());

function read(markdown: string): PMNode {
  editor.commands.setContent(markdown);
  return editor.state.doc;
}

describe("the inventory of a note survives reading and writing", () => {
  it.each(realStyleNotes)("$name", ({ text }) => {
    const doc = read(text);
    const written = getMarkdown(editor);
    expect(missing(textInventory(text), documentInventory(doc))).toBeNull();
    expect(missing(documentInventory(doc), textInventory(written))).toBeNull();
    // Every word of the text itself, including what no reader shows (cells past a table's
    // header, say).
    expect(
      missing({ ...emptyInventory(), words: wordsOf(text) }, { ...emptyInventory(), words: wordsOf(written) }),
    ).toBeNull();
    read(written);
    expect(getMarkdown(editor)).toBe(written);
  });

  it("of random documents", () => {
    const makeDoc = generator(20270311);
    const losses: unknown[] = [];
    for (let i = 0; i < 150 && losses.length < 3; i++) {
      editor.commands.setContent(makeDoc());
      const before = documentInventory(editor.state.doc);
      const written = getMarkdown(editor);
      const lost = missing(before, documentInventory(read(written))) ?? missing(before, textInventory(written));
      if (lost) losses.push({ written, lost });
    }
    expect(losses).toEqual([]);
  }, 120_000);
});

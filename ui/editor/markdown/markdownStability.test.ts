import { Editor, type JSONContent } from "@tiptap/core";
import { afterAll, expect, it } from "vitest";
import { createEditorExtensions, getMarkdown } from "../extensions";

// Documents put together at random from the editor's constructs (fixed seed, so every run
// sees the same ones): what the writer writes must read back to text that writes the same.

function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const words = ["a", "文字", "x_y", "$5", "*", "_", "[1]", "<b>", "&amp;", "|", "#", "-", "1.", "`", "\\", "~", "  ", "\u3000", "!", "http://a.cn"];
const markSets = [[], [], [], ["bold"], ["italic"], ["strike"], ["code"], ["bold", "italic"], ["underline"], ["link"]];

function generator(seed: number) {
  const next = random(seed);
  const pick = <T,>(items: readonly T[]): T => items[Math.floor(next() * items.length)];

  const text = (): JSONContent => {
    const value = Array.from({ length: 1 + Math.floor(next() * 4) }, () => pick(words)).join(pick([" ", "", " "]));
    const marks = pick(markSets).map((type) => (type === "link" ? { type, attrs: { href: "https://e.cn/p" } } : { type }));
    if (!marks.length) return { type: "text", text: value };
    // Emphasis markers need a letter on their inner side to read back as markers.
    return { type: "text", text: marks.some((m) => m.type !== "link" && m.type !== "code") ? `字${value}a` : value, marks };
  };
  const inline = (): JSONContent[] =>
    Array.from({ length: 1 + Math.floor(next() * 4) }, (): JSONContent[] => {
      const r = next();
      if (r < 0.1) return [{ type: "hardBreak" }];
      if (r < 0.18) return [{ type: "inlineMath", attrs: { latex: pick(["x", "a^2", " b ", "\\$"]) } }];
      // Differently emphasised runs that touch make ambiguous delimiter runs; keep them apart.
      const t = text();
      return t.marks ? [t, { type: "text", text: "，" }] : [t];
    }).flat();
  const paragraph = (): JSONContent => ({ type: "paragraph", content: inline() });
  const cell = (type: string): JSONContent => ({ type, content: next() < 0.3 ? [paragraph(), paragraph()] : [paragraph()] });

  const block = (depth: number): JSONContent => {
    const r = next();
    if (depth > 2 || r < 0.3) return paragraph();
    if (r < 0.38) return { type: "heading", attrs: { level: 1 + Math.floor(next() * 6) }, content: inline() };
    if (r < 0.46) return { type: "blockquote", content: blocks(depth + 1) };
    if (r < 0.56) {
      const type = pick(["bulletList", "orderedList", "taskList"]);
      const itemType = type === "taskList" ? "taskItem" : "listItem";
      return {
        type,
        attrs: type === "orderedList" ? { start: 1 + Math.floor(next() * 12), tight: next() < 0.5 } : { tight: next() < 0.5 },
        content: Array.from({ length: 1 + Math.floor(next() * 3) }, () => ({
          type: itemType,
          ...(itemType === "taskItem" ? { attrs: { checked: next() < 0.5 } } : {}),
          content: [paragraph(), ...(next() < 0.3 ? [block(depth + 1)] : [])],
        })),
      };
    }
    if (r < 0.64) return { type: "codeBlock", attrs: { language: pick(["js", "plaintext", "mermaid"]) }, content: [{ type: "text", text: pick(["x", "```\ny", "a\n\n b", "~~~"]) }] };
    if (r < 0.7) return { type: "blockMath", attrs: { latex: pick(["x", "a\\\\b", "\\frac{1}{2}"]) } };
    if (r < 0.74) return { type: "horizontalRule" };
    if (r < 0.8) return { type: "image", attrs: { src: pick(["a.png", "data:image/png;base64,AAAA", "x (1).png"]), alt: pick(["", "alt *t*", "图"]), title: pick([null, 'say "hi"']) } };
    return {
      type: "table",
      content: Array.from({ length: 2 }, (_, row) => ({
        type: "tableRow",
        content: Array.from({ length: 2 }, () => cell(row === 0 || next() < 0.2 ? "tableHeader" : "tableCell")),
      })),
    };
  };
  const blocks = (depth: number): JSONContent[] => Array.from({ length: 1 + Math.floor(next() * 4) }, () => block(depth));
  return () => ({ type: "doc", content: blocks(0) });
}

const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
afterAll(() => editor.destroy());

it("writing random documents is stable", () => {
  const makeDoc = generator(20261216);
  const unstable: { first: string; second: string }[] = [];
  for (let i = 0; i < 300; i++) {
    editor.commands.setContent(makeDoc());
    const first = getMarkdown(editor);
    editor.commands.setContent(first);
    const second = getMarkdown(editor);
    if (second !== first) unstable.push({ first, second });
  }
  expect(unstable.slice(0, 3)).toEqual([]);
}, 120_000);

import { createDocument, Editor } from "@tiptap/core";
import { afterAll, describe, expect, it } from "vitest";
import { generateNote } from "../../../bench/editor/benchNote.mjs";
import { createEditorExtensions } from "../extensions/editorExtensions";
import { getMarkdown, markdownStorage } from "./noteMarkdown";
import { generator } from "./fixtures/generatedDocuments";
import { readings } from "./fixtures/markdownReadings";
import { roundTrips } from "./fixtures/markdownRoundTrips";
import { readmeNote, realStyleNotes } from "./fixtures/realFileNotes";

// Opening a note builds its document from the tokens; pasting and setting content still go
// through HTML. Both must give the same document for every note.

const viaHtml = new Editor({ extensions: createEditorExtensions(), content: "" });
afterAll(() => viaHtml.destroy());

function both(text: string) {
  // As setting content reads it: with the editor's parse options.
  const html = createDocument(
    markdownStorage(viaHtml).parser.parse(text) as string,
    viaHtml.schema,
    viaHtml.options.parseOptions,
  );
  const opened = new Editor({ extensions: createEditorExtensions(), content: text });
  const result = { opened: opened.state.doc.toJSON(), html: html.toJSON() };
  opened.destroy();
  return result;
}

const constructs: { name: string; text: string }[] = [
  { name: "empty note", text: "" },
  { name: "blank lines only", text: "\n\n\n" },
  { name: "soft breaks between marks", text: "*a*\n*b* and `c`\n`d`\n**e** f\n[g](https://g.cn)" },
  { name: "white space runs", text: "a  b\t c\u3000d   \n  e" },
  { name: "hard breaks", text: "a  \nb\\\n  c\n\n**x**  \n*y*" },
  {
    name: "marks nested and code among marks",
    text: '***a*** ~~**b** `c`~~ [**`d`**](https://d.cn "T") <https://e.cn>',
  },
  { name: "refused link target", text: "[a](javascript:alert(1)) [b](vbscript:x)" },
  { name: "references", text: '[a][r] and ![i][r]\n\n[r]: https://r.cn "title"' },
  { name: "headings", text: "# A\n## B *c*\n###### D\nE\n---\nSetext\n===" },
  {
    name: "code blocks",
    text: "```js\na  \n\n```\n\n```\n```\n\n    indented\n      more\n\n```mermaid\ngraph TD\n```\n\n```\n\n  \n```",
  },
  {
    name: "lists",
    text: "- a\n- b\n  - c\n\n    d\n1. x\n2. y\n\n5. five\n6. six\n\n- \n- ```\n  code\n  ```\n- > q\n-     indented",
  },
  { name: "loose list", text: "- a\n\n- b\n  ```\n  c\n  ```\n  d" },
  { name: "tasks", text: "- [ ] a\n- [x] b $x$\n  - [ ] c\n- plain\n\n- [ ]" },
  {
    name: "task lists",
    text: "- [ ] a\n- [x] b *c*\n  - [ ] d\n  - [X] e\n\n1. [x] ordered\n2. [ ] task\n\n- [ ]\n- [x]  spaced",
  },
  { name: "loose task list", text: "- [ ] a\n\n- [x] b\n\n  more\n  ```\n  c\n  ```" },
  { name: "quotes", text: "> a\n> b\n>\n> > c\n> - d" },
  { name: "tables", text: "| a | b |\n| :-- | --: |\n| 1 | **2** |\n| | `3` | extra |\n\n|x|\n|-|\n|y|" },
  { name: "formulas", text: "$x$ and $$ and $ $ and \\$5\n\n$$\na\\\\b\n$$ tail\n\n$$ y $$" },
  {
    name: "images",
    text: '![a](x.png "t")\n\n[![b](y.png)](https://y.cn)\n\ntext ![c](z.png) more\n\n- ![d](d.png)\n\n![e \\[1\\]](data:image/png;base64,AAAA)',
  },
  { name: "raw HTML", text: "<div>\n*a*\n</div>\n\nx <b>y</b> z\n\n- <i>i</i>\n\n<!-- c -->" },
  { name: "front matter", text: "---\ntitle: T\n---\n# A" },
  { name: "front matter alone", text: "---\na: 1\n..." },
  { name: "byte-order mark", text: "\uFEFF# T\n\nx" },
  { name: "entities and escapes", text: "&amp; &lt;b&gt; &copy; \\* \\_ \\` &#x41;" },
  { name: "rules and breaks", text: "a\n***\nb\n\n___" },
];

describe("a note opened from its tokens reads as through HTML", () => {
  it.each(constructs)("$name", ({ text }) => {
    const { opened, html } = both(text);
    expect(opened).toEqual(html);
  });

  it.each(realStyleNotes)("real-style note: $name", ({ text }) => {
    const { opened, html } = both(text);
    expect(opened).toEqual(html);
  });

  it("every reading and round-trip fixture", () => {
    const texts = [
      ...readings.map((reading) => reading.input),
      ...roundTrips.flatMap((trip) => (typeof trip.input === "string" ? [trip.input, trip.output] : [trip.output])),
      readmeNote,
    ];
    const differing = texts.filter((text) => {
      const { opened, html } = both(text);
      return JSON.stringify(opened) !== JSON.stringify(html);
    });
    expect(differing).toEqual([]);
  }, 120_000);

  it("random documents as written", () => {
    const makeDoc = generator(20261217);
    const differing: string[] = [];
    for (let i = 0; i < 150; i++) {
      viaHtml.commands.setContent(makeDoc());
      const text = getMarkdown(viaHtml);
      const { opened, html } = both(text);
      if (JSON.stringify(opened) !== JSON.stringify(html)) differing.push(text);
    }
    expect(differing.slice(0, 3)).toEqual([]);
  }, 120_000);

  it("the benchmark's note", () => {
    const { opened, html } = both(generateNote(30_000));
    expect(opened).toEqual(html);
  });
});

// A long note opens a part at a time; its parts joined must be the note read whole.
describe("a note read a part at a time is the note read whole", () => {
  const storage = () => markdownStorage(viaHtml);
  /** The parts joined, null when the note is read whole only, and the number of parts. */
  function inParts(text: string, size: number) {
    const parts = storage().readNoteInParts(text);
    if (!parts) return null;
    const nodes = [];
    let count = 0;
    for (let part = parts.next(size); part; part = parts.next(size)) {
      nodes.push(...part);
      count++;
    }
    return { doc: viaHtml.schema.topNodeType.createAndFill(null, nodes)!.toJSON(), count };
  }
  const differs = (text: string, size: number) => {
    const joined = inParts(text, size);
    return joined !== null && JSON.stringify(joined.doc) !== JSON.stringify(storage().readNote(text).toJSON());
  };

  it.each(constructs)("$name", ({ text }) => {
    for (const size of [1, 50]) expect(differs(text, size)).toBe(false);
  });

  it("comes in as many parts as asked, raw HTML (read as text) among them", () => {
    expect(inParts("a\n\nb", 1)?.count).toBe(2);
    expect(inParts("<div>\n\na\n\n</div>\n\nx <b>y\n\n- [ ] t", 1)?.count).toBe(3);
    expect(inParts("a\n\nb", 100)?.count).toBe(1);
  });

  it("every reading and round-trip fixture, real-style notes and random documents", () => {
    const makeDoc = generator(20261218);
    const texts = [
      ...readings.map((reading) => reading.input),
      ...roundTrips.flatMap((trip) => (typeof trip.input === "string" ? [trip.input, trip.output] : [trip.output])),
      ...realStyleNotes.map((note) => note.text),
      readmeNote,
      ...Array.from({ length: 60 }, () => {
        viaHtml.commands.setContent(makeDoc());
        return getMarkdown(viaHtml);
      }),
    ];
    expect(texts.filter((text) => differs(text, 1) || differs(text, 200))).toEqual([]);
  }, 120_000);

  it("the benchmark's note, in parts of every size", () => {
    const text = generateNote(30_000);
    const whole = JSON.stringify(storage().readNote(text).toJSON());
    for (const size of [1, 1_000, 10_000]) {
      const joined = inParts(text, size)!;
      expect(joined.count).toBeGreaterThan(1);
      expect(JSON.stringify(joined.doc)).toBe(whole);
    }
  });
});

import { Editor, type JSONContent } from "@tiptap/core";
import { afterAll, describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/editorExtensions";
import { getMarkdown, getNoteText, markdownStorage } from "./noteMarkdown";
import { readings } from "./fixtures/markdownReadings";
import { roundTrips } from "./fixtures/markdownRoundTrips";

const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
afterAll(() => editor.destroy());

function write(input: string | JSONContent): string {
  editor.commands.setContent(input as never);
  return getMarkdown(editor);
}

function blocks(): JSONContent[] {
  const content = editor.getJSON().content ?? [];
  // The trailing empty paragraph the editor keeps after a last non-paragraph block.
  const last = content[content.length - 1];
  return last?.type === "paragraph" && !last.content && content.length > 1 ? content.slice(0, -1) : content;
}

describe("Markdown round trips", () => {
  it.each(roundTrips)("$name", ({ input, output }) => {
    expect(write(input)).toBe(output);
  });

  it.each(roundTrips)("$name: writing is stable", ({ output }) => {
    expect(write(output)).toBe(output);
  });
});

describe("Notes deeper than the reader nests", () => {
  it("keeps every line of quotes nested 120 deep, a level more on each line", () => {
    const note = Array.from({ length: 120 }, (_, i) => `${">".repeat(i + 1)} q${i + 1}`).join("\n");
    const written = write(note);
    const lines = Array.from({ length: 120 }, (_, i) => `q${i + 1}`);
    expect(lines.filter((line) => !new RegExp(`(^|[ >])${line}$`, "m").test(written))).toEqual([]);
    expect(write(written)).toBe(written);
  });

  it("opens, shows and writes emphasis nested ten thousand deep", () => {
    const note = `${"*a ".repeat(10000)}b${" a*".repeat(10000)}`;
    const opened = new Editor({ extensions: createEditorExtensions(), content: note });
    expect(opened.view.dom.querySelectorAll("em")).toHaveLength(1);
    expect(getNoteText(opened)).toBe(`*${"a ".repeat(10000)}b${" a".repeat(10000)}*\n`);
    opened.destroy();
  });
});

describe("Markdown reading", () => {
  it.each(readings)("$name", ({ input, blocks: expected }) => {
    editor.commands.setContent(input);
    expect(blocks()).toMatchObject(expected);
  });

  it("reads the note given when the editor is built, formulas and byte-order mark included", () => {
    const built = new Editor({ extensions: createEditorExtensions(), content: "\uFEFF# T\n\n$x$ and\n\n$$\ny\n$$" });
    expect(getMarkdown(built)).toBe("# T\n\n$x$ and\n\n$$\ny\n$$");
    built.destroy();
  });

  it("adds the reading rules once however often it reads", () => {
    for (let i = 0; i < 5; i++) editor.commands.setContent("- [ ] a $x$");
    const md = markdownStorage(editor).parser.md;
    const names = (ruler: unknown) => (ruler as { __rules__: { name: string }[] }).__rules__.map((r) => r.name);
    expect(names(md.core.ruler).filter((n) => n === "github-task-lists")).toHaveLength(1);
    expect(names(md.inline.ruler).filter((n) => n === "inline_math")).toHaveLength(1);
    expect(names(md.block.ruler).filter((n) => n === "block_math")).toHaveLength(1);
  });
});

describe("Markdown editing services", () => {
  it("inserts Markdown, joining a first paragraph with the one at the cursor", () => {
    editor.commands.setContent("start");
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    editor.commands.insertContent(" **more**\n\n## next");
    expect(getMarkdown(editor)).toBe("start **more**\n\n## next");
  });

  it("puts a selection on the clipboard as Markdown", () => {
    editor.commands.setContent("a **bold** word");
    editor.commands.setTextSelection({ from: 3, to: 7 });
    const slice = editor.state.selection.content();
    const serialized = editor.view.someProp("clipboardTextSerializer", (f) => f(slice, editor.view));
    expect(serialized).toBe("**bold**");
  });

  it("copies a table selected on its own", () => {
    editor.commands.setContent("| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter");
    const table = editor.state.doc.firstChild!;
    const slice = editor.state.doc.slice(0, table.nodeSize);
    expect(markdownStorage(editor).serializer.serialize(slice.content)).toBe("| a | b |\n| --- | --- |\n| 1 | 2 |");
  });

  it("reads a pasted plain-text clipboard as Markdown", () => {
    editor.commands.setContent("");
    // The test DOM has no ClipboardEvent; a paste event carrying only plain text will do.
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(paste, "clipboardData", {
      value: { getData: (type: string) => (type === "text/plain" ? "# 标题\n\n- item" : "") },
    });
    editor.view.dom.dispatchEvent(paste);
    expect(blocks()).toMatchObject([
      { type: "heading", attrs: { level: 1 }, content: [{ text: "标题" }] },
      { type: "bulletList" },
    ]);
  });

  it("formula commands insert a formula and refuse an empty one", () => {
    editor.commands.setContent("x");
    editor.commands.setTextSelection(2);
    expect(editor.commands.insertInlineMath({ latex: "" })).toBe(false);
    expect(editor.commands.insertInlineMath({ latex: "a^2" })).toBe(true);
    expect(getMarkdown(editor)).toBe("x$a^2$");
  });
});

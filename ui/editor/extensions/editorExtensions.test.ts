import { Editor } from "@tiptap/core";
import { DOMParser } from "@tiptap/pm/model";
import { describe, expect, it } from "vitest";
import { codeHighlighter } from "../codeHighlighter";
import { createEditorExtensions, editorPlaceholder } from "./editorExtensions";

describe("createEditorExtensions", () => {
  it("gives the extensions in their fixed order, fresh on every call", () => {
    const first = createEditorExtensions();
    expect(first.map((extension) => extension.name)).toEqual([
      "starterKit",
      "codeBlock",
      "inlineMath",
      "blockMath",
      "underline",
      "taskList",
      "taskItem",
      "table",
      "tableRow",
      "tableHeader",
      "tableCell",
      "link",
      "image",
      "placeholder",
      "markdown",
      "slashCommand",
      "blockBackspace",
      "caretAfterTyping",
      "caretInView",
      "typedKeys",
      "blockWindow",
    ]);
    const second = createEditorExtensions();
    first.forEach((extension, i) => expect(second[i]).not.toBe(extension));
  });

  it("builds an editor with one highlighter and the configured options", () => {
    const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
    const keys = editor.state.plugins.map((plugin) => (plugin as unknown as { key: string }).key);
    expect(keys.filter((key) => key.startsWith("lowlight$"))).toHaveLength(1);
    const option = (name: string) => editor.extensionManager.extensions.find((e) => e.name === name)!.options;
    expect(option("heading").levels).toEqual([1, 2, 3, 4, 5, 6]);
    expect(option("codeBlock")).toMatchObject({ defaultLanguage: "plaintext", enableTabIndentation: true, tabSize: 4 });
    expect(option("link")).toMatchObject({ openOnClick: false, autolink: true, defaultProtocol: "https" });
    expect(option("taskItem").nested).toBe(true);
    expect(option("table").resizable).toBe(false);
    expect(option("inlineMath").katexOptions).toEqual({ throwOnError: false, maxExpand: 1000, maxSize: 50 });
    expect(option("placeholder").placeholder).toBe(editorPlaceholder);
    expect(option("undoRedo")).toMatchObject({ depth: 100, newGroupDelay: 500 });
    editor.destroy();
  });
});

describe("codeHighlighter", () => {
  it("loads the common grammars and a mermaid grammar that colours nothing", async () => {
    const lowlight = await codeHighlighter.load();
    expect(codeHighlighter.now()).toBe(lowlight);
    const languages = lowlight.listLanguages();
    expect(languages).toHaveLength(38);
    expect(languages).toEqual(expect.arrayContaining(["plaintext", "mermaid", "javascript", "python"]));
    const tree = lowlight.highlight("mermaid", "graph TD\n    A[开始] --> B[结束]");
    expect(tree.children.every((node) => node.type === "text")).toBe(true);
  });
});

describe("links in the editor's page", () => {
  const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
  const cases: { address: string; href: string | null }[] = [
    { address: "https://example.com/a", href: "https://example.com/a" },
    { address: "mailto:a@example.com", href: "mailto:a@example.com" },
    { address: "./target.md", href: "./target.md" },
    { address: "ssh://git@example.com/x.git", href: null },
    { address: "file:///etc/hosts", href: null },
    { address: "javascript:alert(1)", href: null },
    { address: "JavaScript:alert(1)", href: null },
    { address: "java\tscript:alert(1)", href: null },
    { address: " javascript:alert(1)", href: null },
    { address: "vbscript:msgbox(1)", href: null },
    { address: "data:text/html,<script>alert(1)</script>", href: null },
    { address: "", href: null },
  ];

  it.each(cases)("$address keeps its address and is an href only where safe", ({ address, href }) => {
    editor.commands.setContent({
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [{ type: "text", text: "x", marks: [{ type: "link", attrs: { href: address } }] }],
        },
      ],
    });
    const link = editor.view.dom.querySelector("a")!;
    expect(link.getAttribute("href")).toBe(href);
    if (href === null) expect(link.getAttribute("data-href")).toBe(address);
    // What the page holds reads back as the same link (copying within the editor).
    const again = DOMParser.fromSchema(editor.schema).parse(editor.view.dom);
    expect(again.firstChild!.firstChild!.marks[0].attrs.href).toBe(address);
  });
});

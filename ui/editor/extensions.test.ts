import { Editor } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { codeHighlighter } from "./codeHighlighter";
import { createEditorExtensions, editorPlaceholder } from "./extensions";

describe("createEditorExtensions", () => {
  it("gives the extensions in their fixed order, fresh on every call", () => {
    const first = createEditorExtensions();
    expect(first.map((extension) => extension.name)).toEqual([
      "starterKit", "codeBlock", "inlineMath", "blockMath", "underline", "taskList", "taskItem",
      "table", "tableRow", "tableHeader", "tableCell", "link", "image", "placeholder", "markdown",
      "slashCommand", "blockBackspace", "caretAfterTyping", "caretInView", "typedKeys", "blockWindow",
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

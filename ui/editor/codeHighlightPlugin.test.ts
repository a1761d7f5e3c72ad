import { Editor } from "@tiptap/core";
import { EditorState } from "@tiptap/pm/state";
import { describe, expect, it, vi } from "vitest";
import { codeHighlighter, type LazyHighlighter, type Lowlight } from "./codeHighlighter";
import { codeHighlightKey, codeHighlightPlugin } from "./codeHighlightPlugin";
import { createEditorExtensions } from "./extensions/editorExtensions";

describe("code colouring before the grammars are loaded", () => {
  it("leaves a block uncoloured, starts the load, and colours the block once asked after it", async () => {
    const real = await codeHighlighter.load();
    const editor = new Editor({ extensions: createEditorExtensions() });
    const { schema } = editor;
    const doc = schema.node("doc", null, [
      schema.node("codeBlock", { language: "javascript" }, schema.text("const answer = 42;")),
    ]);
    let loaded: Lowlight | null = null;
    const lazy: LazyHighlighter = { now: () => loaded, load: vi.fn(async () => real), onLoad: () => () => undefined };
    const plugin = codeHighlightPlugin({ name: "codeBlock", lowlight: lazy, defaultLanguage: "plaintext" });

    const before = EditorState.create({ doc, plugins: [plugin] });
    expect(codeHighlightKey.getState(before)?.decorations.find()).toEqual([]);
    expect(lazy.load).toHaveBeenCalled();

    loaded = real;
    const after = before.apply(before.tr.setMeta(codeHighlightKey, [0]));
    const classes = codeHighlightKey
      .getState(after)!
      .decorations.find()
      .map((d) => (d as unknown as { type: { attrs: { class?: string } } }).type.attrs.class);
    expect(classes).toContain("hljs-keyword");
    editor.destroy();
  });
});

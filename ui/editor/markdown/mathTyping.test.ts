import { Editor, type JSONContent } from "@tiptap/core";
import { afterAll, describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/editorExtensions";
import { getMarkdown } from "./noteMarkdown";

// Typing "$$", a formula and "$$" makes an inline formula; what typing makes, the note format
// writes and reads back as the same thing.

const editor = new Editor({ extensions: createEditorExtensions(), content: "" });
afterAll(() => editor.destroy());

/** Types `text` a character at a time at the end of the note's only paragraph. */
function type(text: string) {
  editor.commands.setContent("");
  for (const ch of text) {
    const { view } = editor;
    const { from, to } = view.state.selection;
    const handled = view.someProp("handleTextInput", (f) =>
      f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)),
    );
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}

const formulas = () =>
  ((editor.getJSON() as JSONContent).content?.[0]?.content ?? [])
    .filter((node) => node.type === "inlineMath")
    .map((node) => node.attrs?.latex);

describe("typing an inline formula", () => {
  it.each([
    { typed: "area $$x^2$$", latex: ["x^2"] },
    { typed: "$$a + b$$ and", latex: ["a + b"] },
    { typed: "costs $$ 5 and $$", latex: [] },
    { typed: "$$x $$", latex: [] },
    { typed: "$$ x$$", latex: [] },
    { typed: "$$$x$$", latex: [] },
    { typed: "It costs $5 and $10 today.", latex: [] },
    { typed: "$$x$$2 apples", latex: ["x"] },
  ])("$typed", ({ typed, latex }) => {
    type(typed);
    expect(formulas()).toEqual(latex);
    const doc = editor.getJSON();
    editor.commands.setContent(getMarkdown(editor));
    expect(editor.getJSON()).toEqual(doc);
  });
});

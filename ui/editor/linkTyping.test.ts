import { Editor } from "@tiptap/core";
import { Link } from "@tiptap/extension-link";
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { createEditorExtensions } from "./extensions/editorExtensions";

// Keys typed one at a time (a string types each character; Backspace and a caret move are
// named), into the note's first paragraph, after `start`.
type Key = string | { backspace: true } | { caretBack: number };

const typings: { name: string; start?: string; keys: Key[] }[] = [
  { name: "an address, then a blank", keys: ["see https://example.com now"] },
  { name: "a bare domain", keys: ["www.example.org "] },
  { name: "an address in brackets", keys: ["(https://a.io/x) and"] },
  { name: "an address ended by a full-width blank", keys: ["https://example.com\u3000后"] },
  { name: "no address", keys: ["中文 text. 句子。 "] },
  { name: "a blank typed, then taken back", keys: ["https://example.com ", { backspace: true }, "/path "] },
  { name: "an address typed in the middle of a word", start: "前后", keys: [{ caretBack: 1 }, " https://x.io "] },
  { name: "a blank typed after a link", start: "[a](https://example.com)", keys: [" tail"] },
  { name: "inside inline code", start: "`code`", keys: [{ caretBack: 1 }, " https://x.io "] },
];

function editorWith(start: string, plainLink: boolean): Editor {
  const extensions = createEditorExtensions().map((extension) =>
    plainLink && extension.name === "link"
      ? Link.configure({ openOnClick: false, autolink: true, defaultProtocol: "https" })
      : extension,
  );
  const editor = new Editor({ extensions, content: start });
  editor.commands.setTextSelection(editor.state.doc.firstChild!.nodeSize - 1);
  return editor;
}

function type(editor: Editor, keys: Key[]) {
  for (const key of keys) {
    const { view } = editor;
    if (typeof key !== "string") {
      if ("backspace" in key)
        editor.commands.deleteRange({ from: view.state.selection.from - 1, to: view.state.selection.from });
      else
        view.dispatch(
          view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.selection.from - key.caretBack)),
        );
      continue;
    }
    for (const character of key) {
      const { from, to } = view.state.selection;
      const insert = () => view.state.tr.insertText(character);
      // As a key press does: the input rules first.
      if (!view.someProp("handleTextInput", (handle) => handle(view, from, to, character, insert)))
        view.dispatch(insert());
    }
  }
}

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

describe("links made while typing", () => {
  it.each(typings)("$name: as the link extension makes them", ({ start = "", keys }) => {
    const [ours, plain] = (editors = [editorWith(start, false), editorWith(start, true)]);
    type(ours, keys);
    type(plain, keys);
    expect(ours.getJSON()).toEqual(plain.getJSON());
  });

  it("makes the link once a blank follows the address", () => {
    const [editor] = (editors = [editorWith("", false)]);
    type(editor, ["see https://example.com"]);
    expect(editor.getHTML()).not.toContain("<a");
    type(editor, [" "]);
    expect(editor.getHTML()).toContain(
      '<a target="_blank" rel="noopener noreferrer nofollow" href="https://example.com">https://example.com</a>',
    );
  });
});

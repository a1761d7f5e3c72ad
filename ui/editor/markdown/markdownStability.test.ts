import { Editor } from "@tiptap/core";
import { afterAll, expect, it } from "vitest";
import { createEditorExtensions, getMarkdown } from "../extensions";
import { generator } from "./fixtures/generatedDocuments";

// Random documents: what the writer writes must read back to text that writes the same.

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

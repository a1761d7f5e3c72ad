import { Editor } from "@tiptap/core";
import { afterAll, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/editorExtensions";
import { getMarkdown, markdownStorage } from "./noteMarkdown";
import { generator } from "./fixtures/generatedDocuments";
import { withFinalLineBreak } from "./markdownText";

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

// A long note is written a top-level block at a time, each block normalised once for all the
// documents that share it: that must give the very text the base writer gives in one go.
it("writing a block at a time, after an edit, gives the text written in one go", () => {
  const makeDoc = generator(20261217);
  const storage = markdownStorage(editor);
  const differing: { whole: string; parts: string }[] = [];
  for (let i = 0; i < 200; i++) {
    editor.commands.setContent(makeDoc());
    for (const doc of [editor.state.doc, editedInTheMiddle(editor)]) {
      const job = storage.startWriting(doc);
      while (!job.run(-Infinity));
      // A fragment is written by the base writer as it stands.
      const whole = storage.serializer.serialize(doc.content);
      if (job.text() !== withFinalLineBreak(whole)) differing.push({ whole, parts: job.text() });
    }
  }
  expect(differing.slice(0, 3)).toEqual([]);
}, 120_000);

// The document after typing into its middle block, sharing every other block with the last.
function editedInTheMiddle(editor: Editor) {
  const { doc } = editor.state;
  let at = -1;
  doc.forEach((block, offset, index) => {
    if (index === Math.floor(doc.childCount / 2) && block.isTextblock) at = offset + 1;
  });
  if (at >= 0) editor.view.dispatch(editor.state.tr.insertText("  x ", at));
  return editor.state.doc;
}

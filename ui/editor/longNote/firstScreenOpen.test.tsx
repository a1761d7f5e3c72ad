import type { Editor } from "@tiptap/core";
import { act } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { editorBridge } from "../editorBridge";
import { getMarkdown, getNoteText } from "../markdown/noteMarkdown";
import { FIRST_SCREEN_BLOCKS, FIRST_SCREEN_SIZE, isOpening, readsInParts } from "./firstScreenOpen";
import { createTestEditor, destroyTestEditor } from "../testing/editorHelpers";
import { renderNoteEditor } from "../testing/renderNoteEditor";

// Sections of mixed blocks; the note ends in a code block, after which a whole open adds a
// paragraph on the first transaction.
function longNote(sections: number): string {
  const parts: string[] = [];
  for (let i = 0; i < sections; i++) {
    parts.push(
      `## Section ${i}`,
      `Paragraph ${i} with **bold**, a [link](https://example.com/${i}), a bare https://example.org/${i} and $x_${i}$. ` +
        "More words follow, so that the paragraph has the length of one in a real note, and the note is long.",
      `- item ${i}\n- [ ] task ${i}`,
      `> quoted ${i}`,
      `| a | b |\n| - | - |\n| ${i} | x |`,
      "```js\nconst v = " + i + ";\n```",
    );
  }
  return parts.join("\n\n") + "\n";
}

const references = new Map<string, { markdown: string; text: string; blocks: number; doc: unknown }>();

/** The note opened whole, as a plain editor does. */
function wholeOpen(note: string) {
  let reference = references.get(note);
  if (!reference) {
    const editor = createTestEditor(note);
    reference = {
      markdown: getMarkdown(editor),
      text: getNoteText(editor),
      blocks: editor.state.doc.childCount,
      doc: editor.state.doc.toJSON(),
    };
    destroyTestEditor(editor);
    references.set(note, reference);
  }
  return reference;
}

// A long note is read whole and cut; a longer one is read a part at a time.
const notes = [
  { name: "read whole, then cut", note: longNote(80), inParts: false },
  { name: "read a part at a time", note: longNote(160), inParts: true },
];
const note = notes[1].note;

const settled = (editor: Editor) =>
  vi.waitFor(() => expect(isOpening(editor)).toBe(false), { timeout: 60_000, interval: 10 });

/** The Markdown of the document as it stands, without putting in the blocks still to come. */
const shownMarkdown = (editor: Editor) =>
  (
    editor.storage as unknown as { markdown: { serializer: { serialize(doc: unknown): string } } }
  ).markdown.serializer.serialize(editor.state.doc);

describe.each(notes)("opening a long note $name", { timeout: 120_000 }, ({ note, inParts }) => {
  it("is read as expected", () => expect(readsInParts(note)).toBe(inParts));

  it("shows its start first, then every block, and reads as a whole open at every moment", async () => {
    const whole = wholeOpen(note);
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: note, onChange });
    const editor = view.editor();
    expect(isOpening(editor)).toBe(true);
    const shown = editor.state.doc.childCount;
    expect(shown).toBeLessThan(whole.blocks);
    expect(shown >= FIRST_SCREEN_BLOCKS || editor.state.doc.content.size >= FIRST_SCREEN_SIZE).toBe(true);
    expect(editor.view.dom.textContent).toContain("Section 0");
    // The shown part ends in a paragraph: nothing is added after it.
    expect(editor.state.doc.lastChild!.type.name).toBe("paragraph");
    act(() => {
      editor.commands.setTextSelection(3);
    });
    expect(editor.state.doc.childCount).toBe(shown);

    // Reading the note before any slice ran gives all of it.
    expect(getMarkdown(editor)).toBe(whole.markdown);
    expect(isOpening(editor)).toBe(false);
    expect(editor.state.doc.childCount).toBe(whole.blocks);
    expect(editor.can().undo()).toBe(false);
    view.unmount();
  });

  it("appends the rest in slices, never as an edit, and reports the opened text once", async () => {
    const whole = wholeOpen(note);
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: note, onChange });
    const editor = view.editor();
    const counts = new Set<number>();
    editor.on("transaction", () => counts.add(editor.state.doc.childCount));
    await settled(editor);
    // More than one slice, and the Markdown between them is a prefix of the whole.
    expect(counts.size).toBeGreaterThan(1);
    expect(editor.state.doc.toJSON()).toEqual(whole.doc);
    expect(editor.can().undo()).toBe(false);
    expect(document.querySelector(".tiptap-editor-content")).not.toHaveAttribute("aria-busy");
    await vi.waitFor(() => expect(onChange).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(onChange.mock.calls.map(([text]) => text)).toEqual([whole.text]);
    view.unmount();
  });

  it("keeps edits made while blocks are still to come, and undo takes back only those", async () => {
    const whole = wholeOpen(note);
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: note, onChange });
    const editor = view.editor();
    expect(isOpening(editor)).toBe(true);
    act(() => {
      editor.chain().setTextSelection(3).insertContent("typed ").run();
    });
    // The opened text is reported before any edit (written a slice at a time), so it stays
    // the saved one.
    await vi.waitFor(() => expect(onChange).toHaveBeenCalled(), { timeout: 30_000 });
    expect(onChange.mock.calls[0][0]).toBe(whole.text);
    await settled(editor);
    const edited = whole.markdown.replace("## Se", "## Setyped ");
    expect(shownMarkdown(editor)).toBe(edited);
    await vi.waitFor(() => expect(onChange).toHaveBeenLastCalledWith(`${edited}\n`, "a.md::1"), { timeout: 30_000 });
    act(() => {
      editor.commands.undo();
    });
    expect(shownMarkdown(editor)).toBe(whole.markdown);
    expect(editor.can().undo()).toBe(false);
    view.unmount();
  });
});

describe("opening a long note", { timeout: 120_000 }, () => {
  it("puts all blocks in before a shortcut, the page's menu and the assistant's snapshot", async () => {
    const whole = wholeOpen(note);
    const view = await renderNoteEditor({ content: note });
    const editor = view.editor();
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true }));
    expect(isOpening(editor)).toBe(false);
    expect(shownMarkdown(editor)).toBe(whole.markdown);

    await view.rerender({ documentKey: "a.md::5" });
    expect(isOpening(view.editor())).toBe(true);
    // jsdom has no layout: the table menu finds no position under the pointer.
    view.editor().view.posAtCoords = () => null;
    view.editor().view.dom.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(isOpening(view.editor())).toBe(false);
    expect(shownMarkdown(view.editor())).toBe(whole.markdown);

    await view.rerender({ documentKey: "a.md::2" });
    expect(isOpening(view.editor())).toBe(true);
    expect(editorBridge.getSnapshot()!.markdown).toBe(whole.markdown);
    expect(isOpening(view.editor())).toBe(false);
    view.unmount();
  });

  it("drops the old note's blocks still to come when another note opens or the editor goes", async () => {
    const onChange = vi.fn();
    const view = await renderNoteEditor({ content: note, onChange });
    const first = view.editor();
    expect(isOpening(first)).toBe(true);
    await view.rerender({ documentKey: "b.md::2", content: "other" });
    expect(first.isDestroyed).toBe(true);
    expect(isOpening(first)).toBe(false);
    const second = view.editor();
    await view.rerender({ documentKey: "c.md::3", content: note });
    const third = view.editor();
    expect(isOpening(third)).toBe(true);
    view.unmount();
    expect(isOpening(third)).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(second.isDestroyed).toBe(true);
    // Only the short note reported; neither long one did after it went.
    expect(onChange.mock.calls).toEqual([["other\n", "b.md::2"]]);
  });

  it("opens a short note, or a long one of few blocks, whole", async () => {
    const cases = [
      Array.from({ length: 40 }, (_, i) => `Paragraph ${i}.`).join("\n\n"),
      `# Title\n\n${"一段很长的文字。".repeat(4000)}\n`,
    ];
    for (const content of cases) {
      const view = await renderNoteEditor({ content });
      expect(isOpening(view.editor())).toBe(false);
      expect(document.querySelector(".tiptap-editor-content")).not.toHaveAttribute("aria-busy");
      view.unmount();
    }
  });
});

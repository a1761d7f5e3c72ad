import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "../../layout/ThemeProvider";
import { NoteEditor, takeEditorText } from "../NoteEditor";
import { heavyNoteNotice } from "./limits";
import { heavyNoteReason } from "./measureNote";
import { editedText, PIECE_CHARS, PIECE_MARKS, splitIntoPieces } from "./pieces";

// A list nested past the limit, between ordinary blocks, with Windows line ends in its tail.
const deepList =
  "# 深\n\n" +
  Array.from({ length: 40 }, (_, i) => "  ".repeat(i) + `- 第 ${i + 1} 层 **粗** _斜_`).join("\n") +
  "\n\n后文 \\* 保持\r\n\r\n## 末尾\r\n";

function renderNote(content: string, onChange = vi.fn()) {
  render(
    <ThemeProvider>
      <NoteEditor content={content} documentKey="deep.md::1" onChange={onChange} />
    </ThemeProvider>,
  );
  return onChange;
}

const fields = () => [...document.querySelectorAll<HTMLTextAreaElement>(".heavy-note-field")];

describe("a note too much for the editor", () => {
  it("opens as its plain text with the notice, and reports the note as it is", async () => {
    const onChange = renderNote(deepList);
    await act(async () => undefined);
    expect(screen.getByRole("status").textContent).toBe(heavyNoteNotice(heavyNoteReason(deepList)!));
    expect(screen.getByRole("status").textContent).toContain("嵌套过深（40 层");
    expect(document.querySelector(".ProseMirror")).toBeNull();
    expect(
      fields()
        .map((field) => field.value)
        .join(""),
    ).toBe(deepList.replace(/\r\n/g, "\n"));
    expect(takeEditorText("deep.md::1")).toBeNull();
    expect(onChange.mock.calls).toEqual([[deepList, "deep.md::1"]]);
  });

  it("typed into, it gives back the note as typed, every other byte as it was", async () => {
    vi.useFakeTimers();
    try {
      const onChange = renderNote(deepList);
      const field = fields()[0];
      onChange.mockClear();
      fireEvent.input(field, { target: { value: "新的开头\n" + field.value } });
      expect(onChange).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(300));
      expect(onChange).toHaveBeenCalledTimes(1);
      expect(onChange).toHaveBeenLastCalledWith("新的开头\r\n" + deepList, "deep.md::1");

      // Held back, it is taken (and not reported after).
      fireEvent.input(field, { target: { value: field.value + "x" } });
      expect(takeEditorText("deep.md::1")).toBe(onChange.mock.lastCall![0] + "x");
      act(() => vi.advanceTimersByTime(1000));
      expect(onChange).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("an edit in a field", () => {
  // The text, what its field showed, what it holds after the edit, and the text after.
  const cases: [string, string, string, string, string][] = [
    ["no CR: the field's text", "a\nb", "a\nb", "a\nxb", "a\nxb"],
    ["a typed line end in CR LF text", "a\r\nb\r\n", "a\nb\n", "a\nb\nc\n", "a\r\nb\r\nc\r\n"],
    ["mixed line ends outside the edit stay", "a\nb\r\nc\rd", "a\nb\nc\nd", "a\nb\nXc\nd", "a\nb\r\nXc\rd"],
    ["a deleted CR LF goes whole", "a\r\nb", "a\nb", "ab", "ab"],
  ];
  it.each(cases)("%s", (_name, text, before, after, expected) => {
    expect(editedText(text, before, after)).toBe(expected);
  });
});

describe("the pieces of the plain text", () => {
  const cases: [string, string, (pieces: string[]) => void][] = [
    ["an empty note", "", (pieces) => expect(pieces).toEqual([""])],
    [
      "short lines end pieces at a line end",
      "a line of text\n".repeat(2_000),
      (pieces) => {
        for (const piece of pieces.slice(0, -1)) expect(piece.endsWith("\n")).toBe(true);
        for (const piece of pieces) expect(piece.length).toBeLessThanOrEqual(PIECE_CHARS);
      },
    ],
    [
      "one long line is cut, never inside a surrogate pair",
      "字😀".repeat(10_000),
      (pieces) => {
        for (const piece of pieces) expect(/[\uD800-\uDBFF]$|^[\uDC00-\uDFFF]/.test(piece)).toBe(false);
      },
    ],
    [
      "a run of combining marks is cut",
      "a" + "\u0301".repeat(3 * PIECE_MARKS),
      (pieces) => {
        for (const piece of pieces) expect(/\p{M}{501}/u.test(piece)).toBe(false);
        expect(pieces.map((piece) => piece.length)).toEqual([1 + PIECE_MARKS, PIECE_MARKS, PIECE_MARKS]);
      },
    ],
  ];
  it.each(cases)("%s, and together they are the text", (_name, text, check) => {
    const pieces = splitIntoPieces(text);
    expect(pieces.join("")).toBe(text);
    check(pieces);
  });
});

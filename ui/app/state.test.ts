import { describe, expect, it } from "vitest";
import { createCells, initialValues, isChanged, sameNoteText } from "./state";

describe("sameNoteText", () => {
  it.each<[string, string, boolean]>([
    ["# a", "# a", true],
    // The editor ends every note with one line break; a file read without it is the same note.
    ["# a", "# a\n", true],
    ["# a\n", "# a", true],
    ["", "\n", true],
    ["# a\n", "# a\n\n", false],
    ["# a", "# a\n\n", false],
    ["# a", "# b\n", false],
    ["# a ", "# a\n", false],
  ])("%j and %j: %s", (a, b, same) => {
    expect(sameNoteText(a, b)).toBe(same);
    expect(sameNoteText(b, a)).toBe(same);
  });

  it("a note read without its final line break is not changed by the editor's text of it", () => {
    const commits: unknown[] = [];
    const cells = createCells({ ...initialValues(), content: "# a", savedContent: "# a" }, (update) =>
      commits.push(update),
    );
    cells.content.set("# a\n");
    expect(isChanged(cells)).toBe(false);
    // Nothing to draw: the note is as clean as it was.
    expect(commits).toEqual([]);
    cells.content.set("# a 改\n");
    expect(isChanged(cells)).toBe(true);
    expect(commits).toHaveLength(1);
  });
});

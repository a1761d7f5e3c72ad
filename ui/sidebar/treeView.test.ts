import { describe, expect, it } from "vitest";
import {
  clampMenuPosition,
  dropHintClass,
  dropTargetOf,
  hintForRow,
  isEditableTarget,
  marqueeRect,
  moveTargetsFor,
  noteCounter,
  notesBetween,
  passesMarqueeThreshold,
  rectsIntersect,
  rowsInRect,
  splitNoteName,
  visibleRows,
  type VisibleRows,
  type TreeDropHint,
} from "./treeView";
import type { VaultTreeNode } from "./types";

const note = (relative: string): VaultTreeNode => ({
  name: relative.slice(relative.lastIndexOf("/") + 1),
  relative,
  path: `/v/${relative}`,
  children: [],
});
const folder = (relative: string, children: VaultTreeNode[] = []): VaultTreeNode => ({
  name: relative.slice(relative.lastIndexOf("/") + 1),
  relative,
  children,
});

const tree = [folder("a", [note("a/x.md"), folder("a/s", [note("a/s/y.md")])]), folder("e"), note("r.md")];

describe("drop hint from the pointer's offset in a row", () => {
  // Rows are 32 px high; r = offset / height.
  it.each<[string, "folder" | "file", number, number, TreeDropHint]>([
    ["folder, top edge", "folder", 0, 32, { kind: "line", relative: "n", position: "before" }],
    ["folder, r = 0.28 exactly", "folder", 8.96, 32, { kind: "line", relative: "n", position: "before" }],
    ["folder, just inside the band", "folder", 9, 32, { kind: "folder", relative: "n" }],
    ["folder, middle", "folder", 16, 32, { kind: "folder", relative: "n" }],
    ["folder, just above 0.72", "folder", 23, 32, { kind: "folder", relative: "n" }],
    ["folder, r = 0.72 exactly", "folder", 23.04, 32, { kind: "line", relative: "n", position: "after" }],
    ["folder, bottom 28 %", "folder", 30, 32, { kind: "line", relative: "n", position: "after" }],
    ["note, upper half", "file", 15.9, 32, { kind: "line", relative: "n", position: "before" }],
    ["note, r = 0.5", "file", 16, 32, { kind: "line", relative: "n", position: "after" }],
    ["note, middle band is no folder", "file", 14, 32, { kind: "line", relative: "n", position: "before" }],
    ["zero height counts as 1 px", "file", 0.4, 0, { kind: "line", relative: "n", position: "before" }],
  ])("%s", (_label, kind, offset, height, hint) => {
    expect(hintForRow(kind, "n", offset, height)).toEqual(hint);
  });

  const rows: Record<string, { parentKey: string; index: number }> = { "a/x.md": { parentKey: "a", index: 0 } };
  const rowOf = (relative: string) => rows[relative] ?? null;
  it.each<[string, TreeDropHint, unknown]>([
    ["root zone", { kind: "root" }, { type: "to-root-end" }],
    ["folder band", { kind: "folder", relative: "a" }, { type: "into-folder", folderRelative: "a" }],
    [
      "line before",
      { kind: "line", relative: "a/x.md", position: "before" },
      { type: "reorder", parentKey: "a", index: 0 },
    ],
    [
      "line after",
      { kind: "line", relative: "a/x.md", position: "after" },
      { type: "reorder", parentKey: "a", index: 1 },
    ],
    ["line at a row that is gone", { kind: "line", relative: "gone.md", position: "after" }, null],
  ])("target of %s", (_label, hint, target) => {
    expect(dropTargetOf(hint, rowOf)).toEqual(target);
  });

  it.each<[TreeDropHint | null, string, string]>([
    [null, "a", ""],
    [{ kind: "root" }, "a", ""],
    [{ kind: "folder", relative: "a" }, "a", "drop-into"],
    [{ kind: "folder", relative: "a" }, "b", ""],
    [{ kind: "line", relative: "a", position: "before" }, "a", "drop-before"],
    [{ kind: "line", relative: "a", position: "after" }, "a", "drop-after"],
  ])("row class for %j on %s", (hint, relative, cls) => {
    expect(dropHintClass(hint, relative)).toBe(cls);
  });
});

describe("marquee geometry", () => {
  it.each<[number, number, boolean]>([
    [0, 0, false],
    [3, 0, false],
    [2.8, 2.8, false],
    [4, 0, true],
    [0, -4, true],
    [3, 3, true],
  ])("moving (%d, %d) passes the 4 px threshold: %s", (dx, dy, passes) => {
    expect(passesMarqueeThreshold(100, 100, 100 + dx, 100 + dy)).toBe(passes);
  });

  it("spans origin and pointer in either direction", () => {
    expect(marqueeRect(50, 80, 10, 20)).toEqual({ x: 10, y: 20, width: 40, height: 60 });
  });

  it.each<[string, number, number, boolean]>([
    ["overlapping", 5, 5, true],
    ["touching edges only", 10, 0, false],
    ["below", 0, 10, false],
    ["inside", 2, 2, true],
  ])("rectangles %s", (_label, x, y, hit) => {
    expect(rectsIntersect({ x: 0, y: 0, width: 10, height: 10 }, { x, y, width: 5, height: 5 })).toBe(hit);
  });

  // A list at y = 100 with 32 px rows: rows 0..9 cover 100..420.
  const list = { left: 0, top: 100, width: 200 };
  it.each<[string, { x: number; y: number; width: number; height: number }, [number, number] | null]>([
    ["inside one row", { x: 10, y: 105, width: 20, height: 10 }, [0, 0]],
    ["across rows 1 to 3", { x: 10, y: 140, width: 20, height: 60 }, [1, 3]],
    ["ending exactly on a boundary", { x: 10, y: 100, width: 20, height: 64 }, [0, 1]],
    ["starting above the list (rows scrolled out count)", { x: 10, y: 0, width: 20, height: 120 }, [0, 0]],
    ["past the last row", { x: 10, y: 400, width: 20, height: 200 }, [9, 9]],
    ["beside the list", { x: 300, y: 100, width: 20, height: 100 }, null],
    ["below the list", { x: 10, y: 500, width: 20, height: 20 }, null],
  ])("rows in a rectangle %s", (_label, rect, span) => {
    expect(rowsInRect(rect, list, 10)).toEqual(span);
  });
});

describe("rows and names", () => {
  it("lists rows depth first with their list key and place, skipping collapsed folders", () => {
    const rowsOf = (list: VisibleRows) => Array.from({ length: list.length }, (_, at) => list.rowAt(at));
    const all = rowsOf(visibleRows(tree, new Set()));
    expect(all.map((row) => [row.node.relative, row.parentKey, row.index, row.depth])).toEqual([
      ["a", "", 0, 0],
      ["a/x.md", "a", 0, 1],
      ["a/s", "a", 1, 1],
      ["a/s/y.md", "a/s", 0, 2],
      ["e", "", 1, 0],
      ["r.md", "", 2, 0],
    ]);
    expect(all.map((row) => row.expanded)).toEqual([true, false, true, false, false, false]);
    const folded = visibleRows(tree, new Set(["a/s"]));
    expect(rowsOf(folded).map((row) => row.node.relative)).toEqual(["a", "a/x.md", "a/s", "e", "r.md"]);
    expect(rowsOf(folded).map((row) => row.expanded)).toEqual([true, false, false, false, false]);
    expect(folded.indexOf("e")).toBe(3);
    expect(folded.indexOf("a/s/y.md")).toBe(-1);
    expect(rowsOf(visibleRows(tree, new Set(["a"]))).map((row) => row.node.relative)).toEqual(["a", "e", "r.md"]);
  });

  it("counts the notes of a whole sub-tree", () => {
    // Counted whole, then with a sub-folder known first.
    expect(noteCounter()(tree[0])).toBe(2);
    const count = noteCounter();
    expect(count(tree[0].children[1])).toBe(1);
    expect(count(tree[0])).toBe(2);
    expect(count(tree[1])).toBe(0);
    expect(count(tree[2])).toBe(0);
  });

  it.each<[string, string, string]>([
    ["note.md", "note", ".md"],
    ["NOTE.MD", "NOTE", ".md"],
    ["readme", "readme", ""],
    [".md", "", ".md"],
    ["a.md.txt", "a.md.txt", ""],
  ])("splits %s", (name, base, ext) => {
    expect(splitNoteName(name)).toEqual({ base, ext });
  });

  it.each<[string, string, string, string[]]>([
    ["forward", "b", "d", ["b", "c", "d"]],
    ["backward", "d", "b", ["b", "c", "d"]],
    ["one note", "c", "c", ["c"]],
    ["no anchor", "", "c", ["c"]],
    ["unknown target", "a", "z", []],
  ])("Shift range %s", (_label, from, to, range) => {
    expect(notesBetween(["a", "b", "c", "d"], from, to)).toEqual(range);
  });

  it("tells editable targets", () => {
    const host = document.createElement("div");
    host.innerHTML =
      '<input id="i"><textarea id="t"></textarea><select id="s"></select><div contenteditable="true"><p id="p"></p></div><button id="b"></button>';
    document.body.append(host);
    expect(["i", "t", "s", "p", "b"].map((id) => isEditableTarget(document.getElementById(id)))).toEqual([
      true,
      true,
      true,
      true,
      false,
    ]);
    expect(isEditableTarget(null)).toBe(false);
    host.remove();
  });
});

describe("menus", () => {
  it.each<[string, number, number, { left: number; top: number }]>([
    ["room enough", 100, 100, { left: 100, top: 100 }],
    ["bottom-right corner", 1000, 700, { left: 1000 - 10 - 220, top: 700 - 10 - 300 }],
    ["near the left and top edges", 2, 3, { left: 10, top: 10 }],
  ])("placement %s", (_label, x, y, position) => {
    expect(clampMenuPosition(x, y, 220, 300, 1000, 700)).toEqual(position);
  });

  const folders = [
    { relative: "a", label: "a", depth: 0 },
    { relative: "a/s", label: "s", depth: 1 },
    { relative: "b", label: "b", depth: 0 },
  ];
  it.each<[string, string, string[]]>([
    ["a root note", "r.md", ["a", "a/s", "b"]],
    ["a note in a", "a/x.md", ["", "a/s", "b"]],
    ["a note in a/s", "a/s/y.md", ["", "a", "b"]],
  ])("move targets of %s", (_label, relative, targets) => {
    expect(moveTargetsFor(relative, folders).map((target) => target.relative)).toEqual(targets);
  });

  it("a root note in a vault without folders has no target", () => {
    expect(moveTargetsFor("r.md", [])).toEqual([]);
  });
});

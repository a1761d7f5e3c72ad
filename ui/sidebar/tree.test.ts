import { describe, expect, it } from "vitest";
import { buildVaultTree, collectTreeFiles, fileNameOf, listFolderOptions, parentFolderOf, toDragItem } from "./tree";
import type { VaultFileEntry, VaultTreeNode } from "./types";

const V = "/vault";
const note = (relative: string): VaultFileEntry => ({ path: `${V}/${relative}`, relative });

// The tree as nested names, folders marked with a trailing "/".
function shape(nodes: VaultTreeNode[]): unknown[] {
  return nodes.map((node) => (node.path === undefined ? { [`${node.name}/`]: shape(node.children) } : node.name));
}

describe("buildVaultTree", () => {
  const files = [note("b.md"), note("a.md"), note("y/n.md"), note("x/m.md")];
  const folders = ["y", "x", "z"];

  it.each([
    ["no order map", undefined, [{ "x/": ["m.md"] }, { "y/": ["n.md"] }, { "z/": [] }, "a.md", "b.md"]],
    ["an empty root list", { "": [] }, [{ "x/": ["m.md"] }, { "y/": ["n.md"] }, { "z/": [] }, "a.md", "b.md"]],
    [
      "a list that mixes notes and folders",
      { "": ["b.md", "y", "a.md"] },
      ["b.md", { "y/": ["n.md"] }, "a.md", { "x/": ["m.md"] }, { "z/": [] }],
    ],
    [
      "a list whose names are all gone: unlisted items sort by name alone, mixed",
      { "": ["gone.md"] },
      ["a.md", "b.md", { "x/": ["m.md"] }, { "y/": ["n.md"] }, { "z/": [] }],
    ],
    [
      "duplicates: the first occurrence decides",
      { "": ["a.md", "z", "a.md", "x"] },
      ["a.md", { "z/": [] }, { "x/": ["m.md"] }, "b.md", { "y/": ["n.md"] }],
    ],
  ])("orders the root with %s", (_label, order, expected) => {
    expect(shape(buildVaultTree(files, folders, order))).toEqual(expected);
  });

  it.each([5, 100])("orders a list of %i names by its order list, unlisted names last", (count) => {
    const names = Array.from({ length: count }, (_, at) => `n${String(at).padStart(3, "0")}.md`);
    const listed = [...names].reverse();
    // A gone name and a repeated one change nothing; "new.md" is not listed.
    const order = { "": ["gone.md", ...listed.slice(0, 2), listed[0], ...listed.slice(2)] };
    const tree = buildVaultTree([...names, "new.md"].map(note), [], order);
    expect(shape(tree)).toEqual([...listed, "new.md"]);
  });

  it("orders nested lists under their folder's path", () => {
    const tree = buildVaultTree([note("p/q/c.md"), note("p/q/d.md"), note("p/e.md")], ["p", "p/q"], {
      "p/q": ["d.md", "c.md"],
      p: ["e.md"],
    });
    expect(shape(tree)).toEqual([{ "p/": ["e.md", { "q/": ["d.md", "c.md"] }] }]);
    expect(tree[0].children[1].relative).toBe("p/q");
    expect(tree[0].children[1].children[0]).toEqual({
      name: "d.md",
      relative: "p/q/d.md",
      path: "/vault/p/q/d.md",
      children: [],
    });
  });

  it("creates the folders of a note whose folder the listing left out", () => {
    const tree = buildVaultTree([note("deep/er/n.md")], []);
    expect(tree).toEqual([
      {
        name: "deep",
        relative: "deep",
        children: [
          {
            name: "er",
            relative: "deep/er",
            children: [{ name: "n.md", relative: "deep/er/n.md", path: "/vault/deep/er/n.md", children: [] }],
          },
        ],
      },
    ]);
  });

  it("places notes whatever order the listing gives them in", () => {
    const grouped = ["ab/c.md", "a/b.md", "a/z/y.md", "a/x.md", "ab/d.md", "a/z/w.md", "r.md"].map(note);
    const expected = [{ "a/": [{ "z/": ["w.md", "y.md"] }, "b.md", "x.md"] }, { "ab/": ["c.md", "d.md"] }, "r.md"];
    expect(shape(buildVaultTree(grouped, []))).toEqual(expected);
    expect(shape(buildVaultTree([...grouped].reverse(), ["a/z"]))).toEqual(expected);
  });

  it("drops empty segments of folder paths", () => {
    expect(shape(buildVaultTree([], ["/a//b/"]))).toEqual([{ "a/": [{ "b/": [] }] }]);
  });

  it("keeps the listing's path text as it came", () => {
    const tree = buildVaultTree([{ path: "C:\\v\\a\\n.md", relative: "a/n.md" }], ["a"]);
    expect(tree[0].children[0].path).toBe("C:\\v\\a\\n.md");
  });

  it("treats names such as constructor and __proto__ as ordinary names", () => {
    const tree = buildVaultTree(
      [note("constructor/a.md"), note("__proto__/b.md"), note("toString.md")],
      ["constructor", "__proto__", "hasOwnProperty"],
      JSON.parse('{"": ["toString.md", "__proto__", "constructor", "hasOwnProperty"], "__proto__": ["b.md"]}'),
    );
    expect(shape(tree)).toEqual([
      "toString.md",
      { "__proto__/": ["b.md"] },
      { "constructor/": ["a.md"] },
      { "hasOwnProperty/": [] },
    ]);
  });

  it("does not mistake inherited members for order lists", () => {
    // "constructor" and "toString" exist on every object; they must not count as lists.
    const tree = buildVaultTree([note("constructor/b.md"), note("constructor/a.md")], ["constructor"], {});
    expect(shape(tree)).toEqual([{ "constructor/": ["a.md", "b.md"] }]);
  });
});

describe("tree queries", () => {
  const tree = buildVaultTree(
    [note("b.md"), note("a/z.md"), note("a/s/y.md"), note("c/x.md")],
    ["a", "a/s", "c", "e"],
    { "": ["c", "b.md", "a", "e"], a: ["s", "z.md"] },
  );

  it("collectTreeFiles sorts by relative path, not display order", () => {
    expect(collectTreeFiles(tree).map((entry) => entry.relative)).toEqual(["a/s/y.md", "a/z.md", "b.md", "c/x.md"]);
    expect(collectTreeFiles(tree)[0]).toEqual({ path: "/vault/a/s/y.md", relative: "a/s/y.md" });
  });

  it("listFolderOptions walks depth first in display order", () => {
    expect(listFolderOptions(tree)).toEqual([
      { relative: "c", label: "c", depth: 0 },
      { relative: "a", label: "a", depth: 0 },
      { relative: "a/s", label: "s", depth: 1 },
      { relative: "e", label: "e", depth: 0 },
    ]);
  });

  it.each([
    ["C:\\vault\\notes", "notes"],
    ["/home/me/Scrivlet/", "Scrivlet"],
    ["a//b", "b"],
    ["", ""],
    ["///", "///"],
  ])("fileNameOf(%j) is %j", (input, expected) => {
    expect(fileNameOf(input)).toBe(expected);
  });

  it.each([
    ["a/b/c.md", "a/b"],
    ["c.md", ""],
    ["", ""],
  ])("parentFolderOf(%j) is %j", (input, expected) => {
    expect(parentFolderOf(input)).toBe(expected);
  });

  it("toDragItem tells notes from folders", () => {
    expect(toDragItem(tree[1], "")).toEqual({
      kind: "file",
      name: "b.md",
      relative: "b.md",
      path: "/vault/b.md",
      parentKey: "",
    });
    expect(toDragItem(tree[2].children[0], "a")).toEqual({
      kind: "folder",
      name: "s",
      relative: "a/s",
      parentKey: "a",
    });
  });
});

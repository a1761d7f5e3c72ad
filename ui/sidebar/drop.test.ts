import { afterEach, describe, expect, it } from "vitest";
import { setTransport } from "../native/bridge";
import { applyTreeDrop, dropParentKey, isDropIntoSelf, moveTargetParent } from "./drop";
import { installFakeTransport } from "../testing/fakeTransport";
import type { TreeDragItem, TreeDropTarget, VaultOrderMap } from "./types";

afterEach(() => setTransport(undefined));

const V = "/v";
const fileItem = (relative: string, parentKey: string): TreeDragItem => ({
  kind: "file",
  name: relative.slice(relative.lastIndexOf("/") + 1),
  relative,
  path: `${V}/${relative}`,
  parentKey,
});
const folderItem = (relative: string, parentKey: string): TreeDragItem => ({
  kind: "folder",
  name: relative.slice(relative.lastIndexOf("/") + 1),
  relative,
  parentKey,
});
const reorder = (parentKey: string, index: number): TreeDropTarget => ({ type: "reorder", parentKey, index });
const into = (folderRelative: string): TreeDropTarget => ({ type: "into-folder", folderRelative });
const rootEnd: TreeDropTarget = { type: "to-root-end" };

describe("drop planning", () => {
  it.each<[string, TreeDragItem, TreeDropTarget, boolean]>([
    ["a folder into itself", folderItem("p/a", "p"), into("p/a"), true],
    ["a folder into its sub-folder", folderItem("p/a", "p"), into("p/a/s"), true],
    ["a folder into a sibling sharing its prefix", folderItem("p/a", "p"), into("p/ab"), false],
    ["a note into its own folder", fileItem("p/a", "p"), into("p/a"), false],
    ["a folder onto a line inside itself", folderItem("p/a", "p"), reorder("p/a", 0), false],
  ])("isDropIntoSelf: %s", (_label, item, target, expected) => {
    expect(isDropIntoSelf(item, target)).toBe(expected);
  });

  it.each<[TreeDropTarget, string]>([
    [into("a/b"), "a/b"],
    [rootEnd, ""],
    [reorder("c", 2), "c"],
  ])("dropParentKey(%j) is %j", (target, expected) => {
    expect(dropParentKey(target)).toBe(expected);
  });

  it.each<[string, TreeDragItem, TreeDropTarget, string | null]>([
    ["reorder in its own list", fileItem("a/x.md", "a"), reorder("a", 0), null],
    ["into the folder that holds it", fileItem("a/x.md", "a"), into("a"), null],
    ["a root item to the root end", fileItem("x.md", ""), rootEnd, null],
    ["into another folder", fileItem("a/x.md", "a"), into("b"), "b"],
    ["a line in another list", fileItem("a/x.md", "a"), reorder("", 1), ""],
  ])("moveTargetParent: %s", (_label, item, target, expected) => {
    expect(moveTargetParent(item, target)).toBe(expected);
  });
});

describe("applyTreeDrop", () => {
  const root: VaultOrderMap = { "": ["a.md", "b.md", "c.md", "d.md"] };

  it.each<[string, VaultOrderMap, TreeDragItem, TreeDropTarget, VaultOrderMap, [string, Record<string, unknown>][]]>([
    [
      "a.md onto the lower half of c.md",
      root,
      fileItem("a.md", ""),
      reorder("", 3),
      { "": ["b.md", "c.md", "a.md", "d.md"] },
      [],
    ],
    [
      "d.md onto the upper half of b.md",
      root,
      fileItem("d.md", ""),
      reorder("", 1),
      { "": ["a.md", "d.md", "b.md", "c.md"] },
      [],
    ],
    [
      "x.md out of folder a into folder b",
      { a: ["x.md", "y.md"], b: ["z.md"] },
      fileItem("a/x.md", "a"),
      into("b"),
      { a: ["y.md"], b: ["z.md", "x.md"] },
      [["move_note", { vaultPath: V, filePath: "/v/a/x.md", targetFolderRelative: "b" }]],
    ],
    [
      "the second of [a, b, c] onto the lower half of the first",
      { "": ["a", "b", "c"] },
      folderItem("b", ""),
      reorder("", 1),
      { "": ["a", "b", "c"] },
      [],
    ],
    [
      "a note onto the folder that holds it",
      { a: ["x.md", "y.md"] },
      fileItem("a/x.md", "a"),
      into("a"),
      { a: ["y.md", "x.md"] },
      [],
    ],
    [
      "a root item onto the root drop zone",
      root,
      fileItem("b.md", ""),
      rootEnd,
      { "": ["a.md", "c.md", "d.md", "b.md"] },
      [],
    ],
    [
      "an index beyond a short stored list",
      { "": ["a.md", "b.md"] },
      fileItem("a.md", ""),
      reorder("", 5),
      { "": ["b.md", "a.md"] },
      [],
    ],
    [
      "a note onto a line of another folder",
      { a: ["x.md"], b: ["p.md", "q.md"] },
      fileItem("a/x.md", "a"),
      reorder("b", 1),
      { a: [], b: ["p.md", "x.md", "q.md"] },
      [["move_note", { vaultPath: V, filePath: "/v/a/x.md", targetFolderRelative: "b" }]],
    ],
    [
      "folder p/a with a listed sub-folder, into the root",
      { "": ["p", "n.md"], p: ["a", "k.md"], "p/a": ["sub"], "p/a/sub": ["z.md"] },
      folderItem("p/a", "p"),
      rootEnd,
      { "": ["p", "n.md", "a"], p: ["k.md"], a: ["sub"], "a/sub": ["z.md"] },
      [["move_folder", { vaultPath: V, folderRelative: "p/a", targetParentRelative: "" }]],
    ],
    [
      "folder p/a onto the lower half of the first root row: no same-folder adjustment",
      { "": ["p", "n.md"], p: ["a"], "p/a": ["z.md"] },
      folderItem("p/a", "p"),
      reorder("", 1),
      { "": ["p", "a", "n.md"], p: [], a: ["z.md"] },
      [["move_folder", { vaultPath: V, folderRelative: "p/a", targetParentRelative: "" }]],
    ],
    [
      "a folder named __proto__ into folder b",
      JSON.parse('{"": ["__proto__", "b"], "__proto__": ["n.md"]}'),
      folderItem("__proto__", ""),
      into("b"),
      JSON.parse('{"": ["b"], "b/__proto__": ["n.md"], "b": ["__proto__"]}'),
      [["move_folder", { vaultPath: V, folderRelative: "__proto__", targetParentRelative: "b" }]],
    ],
  ])("%s", async (_label, order, drag, drop, expected, commands) => {
    const fake = installFakeTransport((cmd) => (cmd === "move_note" ? "/v/moved.md" : "/v/moved"));
    const before = JSON.stringify(order);
    const result = await applyTreeDrop({ vaultPath: V, drag, drop, order });
    expect(result).toEqual(expected);
    expect(JSON.parse(JSON.stringify(result))).toEqual(JSON.parse(JSON.stringify(expected)));
    expect(fake.commands()).toEqual(commands);
    expect(JSON.stringify(order)).toBe(before);
  });

  it.each<[string, TreeDragItem, TreeDropTarget, string, number]>([
    ["a folder into its own sub-folder", folderItem("p/a", "p"), into("p/a/s"), "不能将分类移动到自身或其子目录内", 0],
    [
      "a note without a path",
      { kind: "file", name: "x.md", relative: "a/x.md", parentKey: "a" },
      into("b"),
      "笔记路径无效",
      0,
    ],
    ["a refused move", fileItem("a/x.md", "a"), into("b"), "目标位置已存在同名文件", 1],
  ])("fails for %s and changes nothing", async (_label, drag, drop, message, commandCount) => {
    const fake = installFakeTransport(() => new Error("目标位置已存在同名文件"));
    const order = { a: ["x.md"], b: [] };
    await expect(applyTreeDrop({ vaultPath: V, drag, drop, order })).rejects.toSatisfy(
      (reason: unknown) => (reason instanceof Error ? reason.message : reason) === message,
    );
    expect(fake.commands()).toHaveLength(commandCount);
    expect(order).toEqual({ a: ["x.md"], b: [] });
  });
});

import { describe, expect, it } from "vitest";
import { appendToOrder, insertIntoOrder, reconcileOrder, removeFromOrder, renameOrderKeys } from "./order";
import { buildVaultTree } from "./tree";
import type { VaultOrderMap } from "./types";

const frozen = (map: VaultOrderMap): VaultOrderMap =>
  Object.freeze(
    Object.fromEntries(Object.entries(map).map(([key, list]) => [key, Object.freeze([...list])])),
  ) as VaultOrderMap;

describe("list operations", () => {
  const base = frozen({ "": ["a.md", "b.md", "a.md"], f: ["x.md"] });

  it.each<[string, (map: VaultOrderMap) => VaultOrderMap, VaultOrderMap]>([
    [
      "remove takes the first occurrence only",
      (m) => removeFromOrder(m, "", "a.md"),
      { "": ["b.md", "a.md"], f: ["x.md"] },
    ],
    [
      "remove of a missing name changes nothing",
      (m) => removeFromOrder(m, "", "q.md"),
      { "": ["a.md", "b.md", "a.md"], f: ["x.md"] },
    ],
    [
      "remove under a missing key adds no key",
      (m) => removeFromOrder(m, "g", "a.md"),
      { "": ["a.md", "b.md", "a.md"], f: ["x.md"] },
    ],
    ["insert drops every copy first", (m) => insertIntoOrder(m, "", "a.md", 1), { "": ["b.md", "a.md"], f: ["x.md"] }],
    [
      "insert clamps a large index",
      (m) => insertIntoOrder(m, "f", "y.md", 9),
      { "": ["a.md", "b.md", "a.md"], f: ["x.md", "y.md"] },
    ],
    [
      "insert clamps a negative index",
      (m) => insertIntoOrder(m, "f", "y.md", -3),
      { "": ["a.md", "b.md", "a.md"], f: ["y.md", "x.md"] },
    ],
    [
      "insert creates a missing key",
      (m) => insertIntoOrder(m, "g", "z.md", 0),
      { "": ["a.md", "b.md", "a.md"], f: ["x.md"], g: ["z.md"] },
    ],
    ["append moves the name to the end", (m) => appendToOrder(m, "", "a.md"), { "": ["b.md", "a.md"], f: ["x.md"] }],
    [
      "append creates a missing key",
      (m) => appendToOrder(m, "g", "z.md"),
      { "": ["a.md", "b.md", "a.md"], f: ["x.md"], g: ["z.md"] },
    ],
  ])("%s", (_label, operation, expected) => {
    expect(operation(base)).toEqual(expected);
  });

  it("stores and reads keys named like object members", () => {
    let map: VaultOrderMap = {};
    for (const key of ["__proto__", "constructor", "toString"]) map = appendToOrder(map, key, "n.md");
    map = insertIntoOrder(map, "__proto__", "m.md", 0);
    map = removeFromOrder(map, "constructor", "n.md");
    expect(Object.getPrototypeOf(map)).toBe(Object.prototype);
    expect(JSON.parse(JSON.stringify(map))).toEqual(
      JSON.parse('{"__proto__": ["m.md", "n.md"], "constructor": [], "toString": ["n.md"]}'),
    );
    expect(Object.keys(map)).toEqual(["__proto__", "constructor", "toString"]);
  });
});

describe("renameOrderKeys", () => {
  it.each<[string, VaultOrderMap, string, string, VaultOrderMap]>([
    [
      "the folder and its sub-folders",
      { p: ["x"], "p/a": ["s"], "p/a/s": ["n.md"], "p/ab": ["k.md"] },
      "p/a",
      "a",
      { p: ["x"], a: ["s"], "a/s": ["n.md"], "p/ab": ["k.md"] },
    ],
    ["nothing but the exact key for the root", { "": ["a"], a: ["n.md"] }, "", "moved", { moved: ["a"], a: ["n.md"] }],
    [
      "renamed entries win over a stale list under the new path",
      { a: ["stale.md"], "p/a": ["fresh.md"], "a/s": ["old.md"], "p/a/s": ["new.md"] },
      "p/a",
      "a",
      { a: ["fresh.md"], "a/s": ["new.md"] },
    ],
    [
      "renamed entries win also when the stale list comes later",
      { "p/a": ["fresh.md"], a: ["stale.md"] },
      "p/a",
      "a",
      { a: ["fresh.md"] },
    ],
  ])("re-keys %s", (_label, map, from, to, expected) => {
    const result = renameOrderKeys(frozen(map), from, to);
    expect(result).toEqual(expected);
    expect(JSON.stringify(result)).toBe(JSON.stringify(expected));
  });

  it("moves a folder named __proto__", () => {
    const map = JSON.parse('{"__proto__": ["n.md"], "__proto__/s": ["m.md"]}') as VaultOrderMap;
    const result = renameOrderKeys(map, "__proto__", "x/__proto__");
    expect(JSON.stringify(result)).toBe('{"x/__proto__":["n.md"],"x/__proto__/s":["m.md"]}');
  });
});

describe("reconcileOrder", () => {
  const files = [
    { path: "/v/b.md", relative: "b.md" },
    { path: "/v/new.md", relative: "new.md" },
    { path: "/v/a.md", relative: "a.md" },
    { path: "/v/f/x.md", relative: "f/x.md" },
  ];

  it.each<[string, VaultOrderMap, VaultOrderMap]>([
    ["an empty map gets the display order", {}, { "": ["empty", "f", "a.md", "b.md", "new.md"], f: ["x.md"] }],
    [
      "gone names leave, new ones join the end, duplicates and other keys stay",
      { "": ["b.md", "gone.md", "a.md", "b.md"], empty: ["q.md"], vanished: ["r.md"] },
      { "": ["b.md", "a.md", "b.md", "empty", "f", "new.md"], empty: ["q.md"], vanished: ["r.md"], f: ["x.md"] },
    ],
    [
      "a list whose names are all gone takes the mixed name order",
      { "": ["old.md"] },
      { "": ["a.md", "b.md", "empty", "f", "new.md"], f: ["x.md"] },
    ],
  ])("%s", (_label, order, expected) => {
    const tree = buildVaultTree(files, ["f", "empty"], order);
    const result = reconcileOrder(frozen(order), tree);
    expect(result).toEqual(expected);
    // Reconciling what was reconciled changes nothing.
    expect(reconcileOrder(result, buildVaultTree(files, ["f", "empty"], result))).toEqual(result);
  });

  it("leaves childless folders unvisited and always writes the root key", () => {
    expect(reconcileOrder({}, buildVaultTree([], ["empty"]))).toEqual({ "": ["empty"] });
    expect(reconcileOrder({}, [])).toEqual({ "": [] });
  });

  it("saves lists of folders named constructor and toString", () => {
    const tree = buildVaultTree(
      [
        { path: "/v/constructor/a.md", relative: "constructor/a.md" },
        { path: "/v/toString/b.md", relative: "toString/b.md" },
      ],
      ["constructor", "toString"],
    );
    expect(JSON.stringify(reconcileOrder({}, tree))).toBe(
      '{"":["constructor","toString"],"constructor":["a.md"],"toString":["b.md"]}',
    );
  });
});

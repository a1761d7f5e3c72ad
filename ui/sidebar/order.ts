// Pure operations on the order map. Each returns a new map and copies only the list it
// changes. Folder and note names are user data, so keys are read with own-property checks
// and written with defineProperty: "__proto__", "constructor" and "toString" are plain keys.
import type { VaultOrderMap, VaultTreeNode } from "./types";

export function orderListOf(map: VaultOrderMap, key: string): string[] | undefined {
  if (!Object.hasOwn(map, key)) return undefined;
  const list = map[key];
  return Array.isArray(list) ? list : undefined;
}

export function copyOrder(map: VaultOrderMap): VaultOrderMap {
  return Object.fromEntries(Object.entries(map));
}

function setList(map: VaultOrderMap, key: string, list: string[]): void {
  Object.defineProperty(map, key, { value: list, writable: true, enumerable: true, configurable: true });
}

export function removeFromOrder(map: VaultOrderMap, key: string, name: string): VaultOrderMap {
  const next = copyOrder(map);
  const list = orderListOf(map, key);
  const at = list ? list.indexOf(name) : -1;
  if (!list || at < 0) return next;
  setList(next, key, [...list.slice(0, at), ...list.slice(at + 1)]);
  return next;
}

export function insertIntoOrder(map: VaultOrderMap, key: string, name: string, index: number): VaultOrderMap {
  const list = (orderListOf(map, key) ?? []).filter((entry) => entry !== name);
  const at = Math.max(0, Math.min(index, list.length));
  list.splice(at, 0, name);
  const next = copyOrder(map);
  setList(next, key, list);
  return next;
}

export function appendToOrder(map: VaultOrderMap, key: string, name: string): VaultOrderMap {
  const list = (orderListOf(map, key) ?? []).filter((entry) => entry !== name);
  list.push(name);
  const next = copyOrder(map);
  setList(next, key, list);
  return next;
}

// Re-keys the lists of a moved folder and of everything below it. A renamed key that meets
// a key already in the map takes its place: the moved folder's own order wins over a stale
// list left under the new path.
export function renameOrderKeys(map: VaultOrderMap, oldPath: string, newPath: string): VaultOrderMap {
  const prefix = `${oldPath}/`;
  const entries = new Map<string, { list: string[]; renamed: boolean }>();
  for (const [key, list] of Object.entries(map)) {
    let target = key;
    let renamed = false;
    if (key === oldPath) {
      target = newPath;
      renamed = true;
    } else if (oldPath !== "" && key.startsWith(prefix)) {
      target = `${newPath}/${key.slice(prefix.length)}`;
      renamed = true;
    }
    const existing = entries.get(target);
    if (existing && existing.renamed && !renamed) continue;
    entries.set(target, { list, renamed });
  }
  const next: VaultOrderMap = {};
  for (const [key, { list }] of entries) setList(next, key, list);
  return next;
}

// Makes the map agree with the displayed tree: names that are gone leave their list, new
// names join its end in display order. Lists of empty or vanished folders are kept.
export function reconcileOrder(map: VaultOrderMap, tree: VaultTreeNode[]): VaultOrderMap {
  const next = copyOrder(map);
  const visit = (key: string, nodes: VaultTreeNode[]) => {
    const names = nodes.map((node) => node.name);
    const present = new Set(names);
    const list = (orderListOf(map, key) ?? []).filter((name) => present.has(name));
    const listed = new Set(list);
    for (const name of names) {
      if (!listed.has(name)) {
        list.push(name);
        listed.add(name);
      }
    }
    setList(next, key, list);
    for (const node of nodes) {
      if (node.path === undefined && node.children.length > 0) visit(node.relative, node.children);
    }
  };
  visit("", tree);
  return next;
}

// The sidebar's tree, built from the vault listing and ordered by the order map.
import { orderListOf } from "./order";
import type { FolderOption, TreeDragItem, VaultFileEntry, VaultOrderMap, VaultTreeNode } from "./types";

// The web view's Simplified-Chinese collation, so that Chinese names sort by their reading.
const zhCollator = new Intl.Collator("zh-CN");
export const compareZh = (a: string, b: string): number => zhCollator.compare(a, b);

// Notes have no children; they share one frozen empty list instead of one list each.
const NO_CHILDREN = Object.freeze([]) as unknown as VaultTreeNode[];

export function buildVaultTree(
  files: VaultFileEntry[],
  folders: string[] = [],
  order?: VaultOrderMap,
): VaultTreeNode[] {
  const root: VaultTreeNode[] = [];
  // Folders by their relative path (a Map: names such as "constructor" are ordinary names).
  // A node's parent is found by cutting its path at the last "/", so no path is split into
  // segments and no list is searched. Notes stay out of the map: a listing names each note
  // once, and a map of every note costs more than the rest of the build.
  const folderNodes = new Map<string, VaultTreeNode>();
  const folderAt = (relative: string): VaultTreeNode => {
    let node = folderNodes.get(relative);
    if (node) return node;
    const cut = relative.lastIndexOf("/");
    node = { name: relative.slice(cut + 1), relative, children: [] };
    folderNodes.set(relative, node);
    (cut < 0 ? root : folderAt(relative.slice(0, cut)).children).push(node);
    return node;
  };

  for (const folder of folders) {
    const clean =
      folder.startsWith("/") || folder.endsWith("/") || folder.includes("//")
        ? folder
            .split("/")
            .filter((segment) => segment !== "")
            .join("/")
        : folder;
    if (clean !== "") folderAt(clean);
  }

  // Listings come grouped by folder, so the last note's folder is usually this one's too.
  let lastFolder: string | null = null;
  let lastList = root;
  for (const file of files) {
    const relative = file.relative;
    const cut = relative.lastIndexOf("/");
    let list = root;
    if (cut >= 0) {
      if (lastFolder !== null && cut === lastFolder.length && relative.startsWith(lastFolder)) {
        list = lastList;
      } else {
        lastFolder = relative.slice(0, cut);
        list = lastList = folderAt(lastFolder).children;
      }
    }
    list.push({ name: relative.slice(cut + 1), relative, path: file.path, children: NO_CHILDREN });
  }

  sortBranch(root, "", order);
  return root;
}

const byFolderThenName = (a: VaultTreeNode, b: VaultTreeNode): number => {
  const fa = a.path === undefined ? 0 : 1;
  const fb = b.path === undefined ? 0 : 1;
  return fa - fb || compareZh(a.name, b.name);
};

// Lists up to this long are searched directly: a vault of many small folders would otherwise
// build (and throw away) a map per folder.
const SCAN_LIMIT = 48;
// Slots reused from one folder to the next; emptied after each use.
const slots: (VaultTreeNode | undefined)[] = [];

// Puts `nodes` in the order list's order; names the list lacks follow, by name alone.
function sortByList(nodes: VaultTreeNode[], list: string[]): void {
  let position: (name: string) => number;
  if (list.length <= SCAN_LIMIT) {
    // The first occurrence of a name decides its place.
    position = (name) => list.indexOf(name);
  } else {
    const places = new Map<string, number>();
    for (let at = 0; at < list.length; at++) {
      if (!places.has(list[at])) places.set(list[at], at);
    }
    position = (name) => places.get(name) ?? -1;
  }
  // The usual case, every name listed: each node drops into its slot, no comparisons.
  let unlisted: VaultTreeNode[] | null = null;
  for (const node of nodes) {
    const at = position(node.name);
    // A name met twice keeps both nodes: the second one joins the unlisted.
    if (at < 0 || slots[at] !== undefined) (unlisted ??= []).push(node);
    else slots[at] = node;
  }
  let next = 0;
  for (let at = 0; at < list.length; at++) {
    const node = slots[at];
    if (node === undefined) continue;
    nodes[next++] = node;
    slots[at] = undefined;
  }
  if (unlisted) {
    unlisted.sort((a, b) => compareZh(a.name, b.name));
    for (const node of unlisted) nodes[next++] = node;
  }
}

function sortBranch(nodes: VaultTreeNode[], key: string, order: VaultOrderMap | undefined): void {
  const list = order ? orderListOf(order, key) : undefined;
  if (list && list.length > 0) sortByList(nodes, list);
  else nodes.sort(byFolderThenName);
  for (const node of nodes) {
    if (node.children.length > 0) sortBranch(node.children, node.relative, order);
  }
}

export function collectTreeFiles(nodes: VaultTreeNode[]): VaultFileEntry[] {
  const files: VaultFileEntry[] = [];
  const walk = (list: VaultTreeNode[]) => {
    for (const node of list) {
      if (node.path !== undefined) files.push({ path: node.path, relative: node.relative });
      walk(node.children);
    }
  };
  walk(nodes);
  return files.sort((a, b) => compareZh(a.relative, b.relative));
}

export function listFolderOptions(nodes: VaultTreeNode[]): FolderOption[] {
  const options: FolderOption[] = [];
  const walk = (list: VaultTreeNode[], depth: number) => {
    for (const node of list) {
      if (node.path !== undefined) continue;
      options.push({ relative: node.relative, label: node.name, depth });
      walk(node.children, depth + 1);
    }
  };
  walk(nodes, 0);
  return options;
}

export function fileNameOf(path: string): string {
  const segments = path
    .replace(/\\/g, "/")
    .split("/")
    .filter((segment) => segment !== "");
  return segments.length > 0 ? segments[segments.length - 1] : path;
}

export function parentFolderOf(relative: string): string {
  const at = relative.lastIndexOf("/");
  return at < 0 ? "" : relative.slice(0, at);
}

export function toDragItem(node: VaultTreeNode, parentKey: string): TreeDragItem {
  const item: TreeDragItem = {
    kind: node.path !== undefined ? "file" : "folder",
    name: node.name,
    relative: node.relative,
    parentKey,
  };
  if (node.path !== undefined) item.path = node.path;
  return item;
}

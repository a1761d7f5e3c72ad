// The sidebar's tree, built from the vault listing and ordered by the order map.
import { orderListOf } from "./order";
import type { FolderOption, TreeDragItem, VaultFileEntry, VaultOrderMap, VaultTreeNode } from "./types";

// The web view's Simplified-Chinese collation, so that Chinese names sort by their reading.
const zhCollator = new Intl.Collator("zh-CN");
export const compareZh = (a: string, b: string): number => zhCollator.compare(a, b);

export function buildVaultTree(
  files: VaultFileEntry[],
  folders: string[] = [],
  order?: VaultOrderMap,
): VaultTreeNode[] {
  const root: VaultTreeNode[] = [];
  // Name lookup per list; a Map, because names such as "constructor" are ordinary names.
  const index = new Map<VaultTreeNode[], Map<string, VaultTreeNode>>();
  const find = (list: VaultTreeNode[], name: string) => index.get(list)?.get(name);
  const add = (list: VaultTreeNode[], node: VaultTreeNode) => {
    list.push(node);
    let names = index.get(list);
    if (!names) index.set(list, (names = new Map()));
    if (!names.has(node.name)) names.set(node.name, node);
  };

  for (const folder of folders) {
    const segments = folder.split("/").filter((segment) => segment !== "");
    let list = root;
    segments.forEach((segment, at) => {
      let node = find(list, segment);
      if (!node) {
        node = { name: segment, relative: segments.slice(0, at + 1).join("/"), children: [] };
        add(list, node);
      }
      list = node.children;
    });
  }

  for (const file of files) {
    const segments = file.relative.split("/");
    let list = root;
    segments.forEach((segment, at) => {
      const last = at === segments.length - 1;
      let node = find(list, segment);
      if (!node) {
        node = { name: segment, relative: segments.slice(0, at + 1).join("/"), children: [] };
        if (last) node.path = file.path;
        add(list, node);
      } else if (last) {
        node.path = file.path;
      }
      list = node.children;
    });
  }

  sortBranch(root, "", order);
  return root;
}

function sortBranch(nodes: VaultTreeNode[], key: string, order: VaultOrderMap | undefined): void {
  const list = order ? orderListOf(order, key) : undefined;
  if (list && list.length > 0) {
    const position = new Map<string, number>();
    list.forEach((name, at) => {
      if (!position.has(name)) position.set(name, at);
    });
    // Each node's place is looked up once, not on every comparison (large folders).
    const keyed = nodes.map((node) => ({ node, at: position.get(node.name) ?? -1 }));
    keyed.sort((a, b) => {
      if (a.at < 0 && b.at < 0) return compareZh(a.node.name, b.node.name);
      if (a.at < 0) return 1;
      if (b.at < 0) return -1;
      return a.at - b.at;
    });
    keyed.forEach((entry, at) => (nodes[at] = entry.node));
  } else {
    nodes.sort((a, b) => {
      const fa = a.path === undefined ? 0 : 1;
      const fb = b.path === undefined ? 0 : 1;
      return fa - fb || compareZh(a.name, b.name);
    });
  }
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
  const segments = path.replace(/\\/g, "/").split("/").filter((segment) => segment !== "");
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

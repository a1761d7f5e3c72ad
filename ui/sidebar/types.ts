// The page's model of the vault tree; the records the commands carry are in ui/native.

export type { AppConfig, VaultFileEntry, VaultListing, VaultOrderMap } from "../native/types";

export interface VaultTreeNode {
  name: string;
  relative: string;
  // Present on notes only; a node without it is a category folder.
  path?: string;
  children: VaultTreeNode[];
}

export interface FolderOption {
  relative: string;
  label: string;
  depth: number;
}

export interface TreeDragItem {
  kind: "file" | "folder";
  name: string;
  relative: string;
  path?: string;
  parentKey: string;
}

export type TreeDropTarget =
  | { type: "into-folder"; folderRelative: string }
  | { type: "to-root-end" }
  | { type: "reorder"; parentKey: string; index: number };

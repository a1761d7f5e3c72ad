// The configuration record keeps its snake_case keys on the command interface too.
export interface AppConfig {
  vault_path: string | null;
  last_opened_file: string | null;
  recent_files: string[];
}

export interface VaultFileEntry {
  path: string;
  relative: string;
}

export interface VaultListing {
  files: VaultFileEntry[];
  folders: string[];
}

// Parent folder key ("" for the root) to the ordered child names. Keys and names are user
// data ("constructor" and "__proto__" are fine folder names), so this is only ever read
// through own-property checks; see order.ts.
export type VaultOrderMap = Record<string, string[]>;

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

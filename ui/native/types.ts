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
// through own-property checks; see ui/sidebar/order.ts.
export type VaultOrderMap = Record<string, string[]>;

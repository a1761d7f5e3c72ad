// How the configuration and the open note follow notes that moved, got a new name or were
// deleted. Pure functions over plain records.
import type { AppConfig } from "../native/types";
import { MAX_RECENT_FILES } from "../native/vaultCommands";
import { dropParentKey } from "../sidebar/drop";
import type { TreeDragItem, TreeDropTarget } from "../sidebar/types";
import { lastSegmentOf } from "./paths";

// Old path to new path.
export type PathMoves = ReadonlyMap<string, string>;

// Moved entries keep their place in the recent list.
export function repointConfig(config: AppConfig, moves: PathMoves): AppConfig {
  const follow = (path: string) => moves.get(path) ?? path;
  return {
    ...config,
    last_opened_file: config.last_opened_file === null ? null : follow(config.last_opened_file),
    recent_files: config.recent_files.map(follow),
  };
}

export function forgetDeleted(config: AppConfig, deleted: ReadonlySet<string>): AppConfig {
  return {
    ...config,
    last_opened_file:
      config.last_opened_file !== null && deleted.has(config.last_opened_file) ? null : config.last_opened_file,
    recent_files: config.recent_files.filter((path) => !deleted.has(path)),
  };
}

// After a drop the note leads the recent list.
export function withDroppedNote(config: AppConfig, oldPath: string, newPath: string): AppConfig {
  return {
    ...config,
    last_opened_file: newPath,
    recent_files: [newPath, ...config.recent_files.filter((path) => path !== oldPath && path !== newPath)].slice(
      0,
      MAX_RECENT_FILES,
    ),
  };
}

// Without empty entries and repeats, first occurrence kept.
export function uniquePaths(paths: readonly string[]): string[] {
  return [...new Set(paths.filter((path) => path !== ""))];
}

export function deleteTargetOf(paths: readonly string[]) {
  const unique = uniquePaths(paths);
  return unique.length === 0 ? null : { paths: unique, names: unique.map(lastSegmentOf) };
}

// The vault-relative path that the open note has after a drop, or null when the drop does
// not concern it (a different note, or a folder that does not hold it).
export function relativeAfterDrop(
  item: TreeDragItem,
  target: TreeDropTarget,
  openRelative: string,
  openPath: string,
): string | null {
  let rest: string;
  if (item.kind === "file") {
    if (!openPath || item.path !== openPath) return null;
    rest = "";
  } else {
    if (!openRelative.startsWith(`${item.relative}/`)) return null;
    rest = openRelative.slice(item.relative.length);
  }
  const parent = dropParentKey(target);
  return (parent === "" ? item.name : `${parent}/${item.name}`) + rest;
}

// The absolute path of a note whose vault-relative path changed, spelled like the old one.
export function pathWithRelative(oldPath: string, oldRelative: string, newRelative: string): string {
  const backslashes = oldPath.includes("\\") && !oldPath.includes("/");
  const base = oldPath.slice(0, oldPath.length - oldRelative.length);
  return base + (backslashes ? newRelative.replaceAll("/", "\\") : newRelative);
}

#pragma once

// The vault's external-sync record ".inkforge-external-sync.json": for each imported note
// (vault-relative path) the canonical path of the outside file every save is written back to.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/platform.hpp"
#include "lib/result.hpp"

namespace inkforge::vault {

inline constexpr std::string_view kExternalSyncFileName = ".inkforge-external-sync.json";

// note relative path -> outside source path
using SyncLink = std::pair<std::string, std::string>;

struct ExternalSyncFile {
  std::vector<SyncLink> links;  // unique keys; order is the file's

  const std::string* find(std::string_view note_relative) const;
  // Inserts or replaces; returns whether anything changed.
  bool set(std::string note_relative, std::string source);
  // Removes the entry; returns the removed source.
  std::optional<std::string> erase(std::string_view note_relative);
};

std::string external_sync_file_path(const std::string& vault_path);

// Never fails: missing, unreadable or malformed files are empty records. Entries the record
// may not hold are left out (and so vanish at the next save): a key with "..", a leading
// "/" or an empty component, and a source that is not an absolute Markdown path.
ExternalSyncFile load_external_sync(const std::string& vault_path);
// Runs the containment rule on the file, then replaces it atomically.
// Errors: the rule's, "序列化外部同步配置失败: {}", "保存外部同步配置失败: {}".
Result<void> save_external_sync(const std::string& vault_path, const ExternalSyncFile& record);

// Used by the import: records the link (replacing an entry under the same key) and saves.
Result<void> add_sync_link(const std::string& vault_path, const std::string& note_relative,
                           const std::string& source);

// These keep the per-user record of imports (imported_sources.hpp) in step with the vault's.
//
// A note renamed or moved from `old_relative` to `new_relative`: its link follows it; a stale
// link already recorded at the new path is dropped even when the note had none. Saves only on
// a change; failures are ignored (the caller's command already succeeded).
void rekey_sync_link(const KnownFolders& folders, const std::string& vault_path,
                     const std::string& old_relative, const std::string& new_relative);
// A category moved from `old_folder` to `new_folder` (relative paths): links of notes below it
// follow; stale links below the new folder are dropped. Failures are ignored.
void rekey_sync_folder(const KnownFolders& folders, const std::string& vault_path,
                       const std::string& old_folder, const std::string& new_folder);
// Drops the link of one note (a deleted note, or a path a new note is created at, so it does
// not inherit a stale link). Saves only when there was one; failures are ignored.
void drop_sync_link(const KnownFolders& folders, const std::string& vault_path,
                    const std::string& note_relative);
// For delete: the note's relative path from `note_relative_path` (nothing happens when that
// fails), then `drop_sync_link`. Call it while the note still exists.
void drop_sync_link_for_note(const KnownFolders& folders, const std::string& vault_path,
                             const std::string& note_path);

// Comparison key of a path text: trimmed, outer double quotes removed. Letter case and "/"
// versus "\" are kept: on this platform those name different files.
std::string path_match_key(std::string_view path);
// The keys (note relative paths) of the links whose source matches `source`, in record order.
std::vector<std::string> notes_linked_to(const ExternalSyncFile& record, std::string_view source);

}  // namespace inkforge::vault

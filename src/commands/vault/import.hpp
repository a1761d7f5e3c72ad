#pragma once

// Bringing an outside Markdown file into the vault, tied to its source by an external-sync
// link so that every save of the note is written back.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "lib/command.hpp"
#include "lib/platform.hpp"
#include "lib/result.hpp"

namespace inkforge::vault {

// The keys of the imports that are running, process-wide. The lock is held only to test,
// add or remove a key.
class InFlightImports {
 public:
  static InFlightImports& instance();

  // False when the key is already held by another import.
  bool try_add(const std::string& key);
  void remove(const std::string& key);
  bool contains(const std::string& key);

 private:
  std::mutex mutex_;
  std::set<std::string> keys_;
};

// "{vault key}|{source key}", both by `path_match_key`.
std::string import_guard_key(const std::string& vault_path, const std::string& source);

// A note of the vault whose link names `source` and which still exists as a file.
std::optional<std::string> find_linked_note(const std::string& vault_path,
                                            const std::string& source);

// Creates the note at the vault root under a free name, hard-linked to the source when the
// file system allows it, otherwise as a copy, and records its link.
// The import is also recorded in the per-user record of imports (imported_sources.hpp).
Result<std::string> import_into_vault(const KnownFolders& folders,
                                      const std::string& canonical_vault,
                                      const std::string& vault_path, const std::string& source);

// The import command with its body replaceable (tests make it fail).
using ImportBody = std::function<Result<std::string>(
    const std::string& canonical_vault, const std::string& vault_path, const std::string& source)>;
CommandResult import_external_markdown(const std::string& vault_path,
                                       const std::string& source_path, ImportBody body);

// Creates the note at `path` as a hard link to `source`, or else as a copy of its text; never
// writes over anything at `path` (that may be another import's note, whose source a write
// would change). False when the name is taken. Errors: "读取源文件失败: {}", "复制到笔记库失败:
// {}".
Result<bool> place_imported_note(const std::string& source, const std::string& path);

// The note's name base: the source's file name without its last extension, cleaned of
// blanks at both ends and of characters other systems refuse in names; "未命名" when empty.
std::string import_name_base(const std::string& source);

}  // namespace inkforge::vault

/*
 * Keeps the vault's record of links from notes to outside files in one JSON file. Loading reads
 * and filters it, the in-memory ExternalSyncFile is edited through find, set and erase, and saving
 * writes the whole record back. Each mutating helper (add, rekey of a note or folder, drop) runs a
 * fresh load-edit-save cycle, so nothing is cached between calls. Loading never fails, and it
 * leaves out entries that fail the key and source checks, so any later save also removes them from
 * disk. The rekey and drop helpers first update the per-user import record, then the vault's file.
 */
#include "external_sync.hpp"

#include "containment.hpp"
#include "fs/fs_util.hpp"
#include "imported_sources.hpp"
#include "lib/json.hpp"
#include "lib/markdown_path.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

// A key must name a note below the vault: relative, no "..", no empty or "." component.
bool is_safe_note_key(std::string_view key) {
  // Empty keys, absolute keys and keys holding a NUL byte are refused before the split into parts.
  if (key.empty() || key.starts_with('/') || fsu::has_nul(key)) return false;
  std::size_t i = 0;
  // Walks each '/'-separated part, including the part after a trailing slash, so "sub/" yields an
  // empty last part and is refused, as is "a//b.md". The loop ends once i passes key.size() after
  // the last part.
  while (i <= key.size()) {
    std::size_t next = key.find('/', i);
    if (next == std::string_view::npos) next = key.size();
    std::string_view part = key.substr(i, next - i);
    if (part.empty() || part == "." || part == "..") return false;
    i = next + 1;
  }
  return true;
}

// Write-back goes only to an outside Markdown file named by an absolute path.
bool is_safe_source(std::string_view source) {
  // Refuses a relative source such as "o/rel.md" and a non-Markdown one such as "/home/u/.bashrc";
  // the tests show is_markdown_path accepts an uppercase ".MARKDOWN".
  return source.starts_with('/') && !fsu::has_nul(source) && is_markdown_path(source);
}

std::optional<ExternalSyncFile> decode(std::string_view text) {
  auto parsed = parse_strict(text);
  // A structural fault rejects the whole file: a root that is not an object, no "links" object, or
  // a value that is not a string. An entry that only fails the safety checks is skipped on its
  // own.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto links = parsed->find("links");
  if (links == parsed->end() || !links->is_object()) return std::nullopt;
  ExternalSyncFile record;
  for (auto it = links->begin(); it != links->end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    const std::string& source = it.value().get_ref<const std::string&>();
    // Keys of a strictly read object are unique: appended as they come, in linear time.
    if (is_safe_note_key(it.key()) && is_safe_source(source)) {
      record.links.emplace_back(it.key(), source);
    }
  }
  return record;
}

// For the rekey and drop helpers, whose callers have already succeeded; the Result is discarded.
void save_ignoring_failure(const std::string& vault_path, const ExternalSyncFile& record) {
  [[maybe_unused]] auto ignored = save_external_sync(vault_path, record);
}

}  // namespace

// Linear scan over the vector, which keeps file order.
const std::string* ExternalSyncFile::find(std::string_view note_relative) const {
  for (const auto& [key, source] : links) {
    if (key == note_relative) return &source;
  }
  return nullptr;
}

// An existing key keeps its position and only its value changes, while a new key is appended at
// the end. Setting the same source again reports false.
bool ExternalSyncFile::set(std::string note_relative, std::string source) {
  for (auto& [key, value] : links) {
    if (key == note_relative) {
      if (value == source) return false;
      value = std::move(source);
      return true;
    }
  }
  links.emplace_back(std::move(note_relative), std::move(source));
  return true;
}

// The source is moved out before erase, so the returned string outlives the removed element.
std::optional<std::string> ExternalSyncFile::erase(std::string_view note_relative) {
  for (auto it = links.begin(); it != links.end(); ++it) {
    if (it->first == note_relative) {
      std::string source = std::move(it->second);
      links.erase(it);
      return source;
    }
  }
  return std::nullopt;
}

std::string external_sync_file_path(const std::string& vault_path) {
  return join_name(vault_path, kExternalSyncFileName);
}

ExternalSyncFile load_external_sync(const std::string& vault_path) {
  std::string path = external_sync_file_path(vault_path);
  if (!fsu::is_regular_file(path)) return {};
  std::string text;
  // read_whole_file returns an error code, so a failed read clears any partial text, and decode
  // then rejects the empty input.
  if (fsu::read_whole_file(path, text)) text.clear();
  return decode(text).value_or(ExternalSyncFile{});
}

Result<void> save_external_sync(const std::string& vault_path, const ExternalSyncFile& record) {
  std::string path = external_sync_file_path(vault_path);
  // The write is refused when the record's path would leave the vault; the tests show a symbolic
  // link in its place is refused.
  IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
  Json links = Json::object();
  // The object is filled in place in record order, so the saved file lists links in the order the
  // record holds them.
  auto& members = links.get_ref<Json::object_t&>();
  members.reserve(record.links.size());
  for (const auto& [key, source] : record.links) members.emplace_back(key, source);
  Json file = Json::object();
  file["links"] = std::move(links);
  std::string text;
  // dump_pretty may throw; its exception becomes a serialisation error instead of leaving the
  // function.
  try {
    text = dump_pretty(file);
  } catch (const Json::exception& e) {
    return fail("序列化外部同步配置失败", e.what());
  }
  if (auto ec = fsu::replace_file(path, text))
    return fail("保存外部同步配置失败", fsu::error_text(ec));
  return {};
}

Result<void> add_sync_link(const std::string& vault_path, const std::string& note_relative,
                           const std::string& source) {
  // A record that failed to load counts as empty, so adding to a malformed file rewrites it with
  // the valid entries plus this one.
  ExternalSyncFile record = load_external_sync(vault_path);
  record.set(note_relative, source);
  return save_external_sync(vault_path, record);
}

void rekey_sync_link(const KnownFolders& folders, const std::string& vault_path,
                     const std::string& old_relative, const std::string& new_relative) {
  if (old_relative == new_relative) return;
  if (auto vault = canonical_vault_dir(vault_path)) {
    rekey_import(folders, *vault, old_relative, new_relative);
  }
  ExternalSyncFile record = load_external_sync(vault_path);
  // Example: with links a.md and c.md, rekeying a.md to b.md erases a.md and appends b.md, giving
  // c.md then b.md. Rekeying x.md to c.md when x.md has no link erases c.md's stale link instead.
  auto source = record.erase(old_relative);
  bool changed;
  if (source) {
    record.set(new_relative, std::move(*source));
    changed = true;
  } else {
    changed = record.erase(new_relative).has_value();
  }
  if (changed) save_ignoring_failure(vault_path, record);
}

void rekey_sync_folder(const KnownFolders& folders, const std::string& vault_path,
                       const std::string& old_folder, const std::string& new_folder) {
  if (old_folder == new_folder) return;
  if (auto vault = canonical_vault_dir(vault_path)) {
    rekey_import_folder(folders, *vault, old_folder, new_folder);
  }
  // apply sorts each key as Untouched, as Moved (its key now under new_folder), or as anything
  // else, which is dropped, such as a stale link already below the new folder. Untouched entries
  // keep their order, then moved ones are appended through set, which replaces any kept entry with
  // the same key.
  const FolderMove move(old_folder, new_folder);
  ExternalSyncFile record = load_external_sync(vault_path);
  ExternalSyncFile next;
  std::vector<SyncLink> moved;
  bool changed = false;
  for (auto& [key, source] : record.links) {
    auto effect = move.apply(key);
    if (effect == FolderMove::Moved) moved.emplace_back(std::move(key), std::move(source));
    if (effect == FolderMove::Untouched) next.links.emplace_back(std::move(key), std::move(source));
    changed = changed || effect != FolderMove::Untouched;
  }
  // No save unless something moved or was dropped; the tests check that the file is not rewritten
  // otherwise.
  if (!changed) return;
  for (auto& [key, source] : moved) next.set(std::move(key), std::move(source));
  save_ignoring_failure(vault_path, next);
}

void drop_sync_link(const KnownFolders& folders, const std::string& vault_path,
                    const std::string& note_relative) {
  if (auto vault = canonical_vault_dir(vault_path)) forget_import(folders, *vault, note_relative);
  ExternalSyncFile record = load_external_sync(vault_path);
  if (record.erase(note_relative)) save_ignoring_failure(vault_path, record);
}

void drop_sync_link_for_note(const KnownFolders& folders, const std::string& vault_path,
                             const std::string& note_path) {
  auto relative = note_relative_path(vault_path, note_path);
  if (relative) drop_sync_link(folders, vault_path, *relative);
}

std::string path_match_key(std::string_view path) {
  // Example: ' "/Notes/Plan.MD" ' trims to '"/Notes/Plan.MD"' and loses every leading and trailing
  // quote, giving '/Notes/Plan.MD'; '""' gives an empty key. Blanks inside the quotes are kept.
  std::string key = trim_space(path);
  std::size_t begin = 0;
  std::size_t end = key.size();
  while (begin < end && key[begin] == '"') ++begin;
  while (end > begin && key[end - 1] == '"') --end;
  return key.substr(begin, end - begin);
}

std::vector<std::string> notes_linked_to(const ExternalSyncFile& record, std::string_view source) {
  // Both sides go through path_match_key, so a quoted or padded query still matches the stored
  // path, while letter case must agree exactly.
  std::string wanted = path_match_key(source);
  std::vector<std::string> notes;
  for (const auto& [key, linked] : record.links) {
    if (path_match_key(linked) == wanted) notes.push_back(key);
  }
  return notes;
}

}  // namespace inkforge::vault

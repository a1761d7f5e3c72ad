/*
 * Keeps, in one JSON file in the configuration folder, a record of which notes were imported from
 * which source files, keyed by vault and note. Every public operation except `update_import_id`
 * loads the whole file, changes the in-memory list through `set`/`erase`, and writes the whole
 * list back. `decode_entry` and `encode_entry` map entries to and from the file. Apart from
 * `remember_import`, writers discard save errors and skip the save when nothing changed.
 */
#include "imported_sources.hpp"

#include "config.hpp"
#include "lib/json.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

// An entry is dropped unless every required field is present with the right JSON type.
// `agreedHash` is optional: a missing or non-string value becomes an empty string.
std::optional<ImportedSource> decode_entry(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> const std::string* {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  auto number = [&](const char* key) -> std::optional<unsigned long long> {
    auto it = item.find(key);
    if (it == item.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<unsigned long long>();
  };
  const std::string* vault = text("vault");
  const std::string* note = text("note");
  const std::string* source = text("source");
  auto device = number("device");
  auto inode = number("inode");
  auto previous = number("previousInode");
  auto hard_link = item.find("hardLink");
  if (!vault || !note || !source || !device || !inode || !previous || hard_link == item.end() ||
      !hard_link->is_boolean()) {
    return std::nullopt;
  }
  const std::string* agreed = text("agreedHash");
  return ImportedSource{*vault,
                        *note,
                        *source,
                        {*device, *inode},
                        {*device, *previous},
                        hard_link->get<bool>(),
                        agreed ? *agreed : std::string()};
}

Json encode_entry(const ImportedSource& entry) {
  Json item = Json::object();
  item["vault"] = entry.vault;
  item["note"] = entry.note;
  item["source"] = entry.source;
  item["device"] = entry.id.device;
  item["inode"] = entry.id.inode;
  item["previousInode"] = entry.previous.inode;
  item["hardLink"] = entry.hard_link;
  // An empty hash is left out, so it reads back as empty again.
  if (!entry.agreed.empty()) item["agreedHash"] = entry.agreed;
  return item;
}

void save_ignoring_failure(const KnownFolders& folders, const ImportedSources& record) {
  [[maybe_unused]] auto ignored = save_imported_sources(folders, record);
}

}  // namespace

const ImportedSource* ImportedSources::find(std::string_view vault, std::string_view note) const {
  for (const auto& entry : entries) {
    if (entry.vault == vault && entry.note == note) return &entry;
  }
  return nullptr;
}

// Replacing in place keeps an entry's position, so the file's order is stable across updates.
void ImportedSources::set(ImportedSource entry) {
  for (auto& existing : entries) {
    if (existing.vault == entry.vault && existing.note == entry.note) {
      existing = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

bool ImportedSources::erase(std::string_view vault, std::string_view note) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->vault == vault && it->note == note) {
      entries.erase(it);
      return true;
    }
  }
  return false;
}

// A missing file, or text that is not an object with an `imports` array, yields an empty record
// rather than an error.
ImportedSources load_imported_sources(const KnownFolders& folders) {
  auto path = config_folder_file(folders, kImportedSourcesFileName);
  if (!path || !fsu::is_regular_file(*path)) return {};
  std::string text;
  if (fsu::read_whole_file(*path, text)) return {};
  auto parsed = parse_strict(text);
  if (!parsed || !parsed->is_object()) return {};
  auto imports = parsed->find("imports");
  if (imports == parsed->end() || !imports->is_array()) return {};
  ImportedSources record;
  for (const Json& item : *imports) {
    // Loading through `set` keeps one entry per (vault, note). For a duplicate key, the later
    // entry's values replace the earlier one in its slot.
    if (auto entry = decode_entry(item)) record.set(std::move(*entry));
  }
  return record;
}

Result<void> save_imported_sources(const KnownFolders& folders, const ImportedSources& record) {
  IKF_ASSIGN_OR_RETURN(std::string path, config_folder_file(folders, kImportedSourcesFileName));
  Json imports = Json::array();
  for (const auto& entry : record.entries) imports.push_back(encode_entry(entry));
  Json file = Json::object();
  file["imports"] = std::move(imports);
  // The whole file is rewritten from the list each time, so entries left out of `record` are gone.
  if (auto ec = fsu::replace_file(path, dump_pretty(file)))
    return fail("保存导入记录失败", fsu::error_text(ec));
  return {};
}

Result<void> remember_import(const KnownFolders& folders, ImportedSource entry) {
  ImportedSources record = load_imported_sources(folders);
  record.set(std::move(entry));
  return save_imported_sources(folders, record);
}

void rekey_import(const KnownFolders& folders, const std::string& vault,
                  const std::string& old_note, const std::string& new_note) {
  // Returning early matters here. Without it, the erase of `new_note` below would remove the very
  // entry being moved.
  if (old_note == new_note) return;
  ImportedSources record = load_imported_sources(folders);
  const ImportedSource* found = record.find(vault, old_note);
  std::optional<ImportedSource> moved;
  // The entry is copied before any erase, because `erase` shifts the vector and would leave
  // `found` dangling.
  if (found) moved = *found;
  bool changed = record.erase(vault, old_note);
  // Any entry already under `new_note` is removed, so the moved one takes its key. If there is no
  // old entry, the one under `new_note` is still dropped and saved. Example: old "a.md" and new
  // "b.md" both present gives one entry, "b.md", with a.md's data.
  changed = record.erase(vault, new_note) || changed;
  if (moved) {
    moved->note = new_note;
    record.set(std::move(*moved));
  }
  if (changed) save_ignoring_failure(folders, record);
}

void rekey_import_folder(const KnownFolders& folders, const std::string& vault,
                         const std::string& old_folder, const std::string& new_folder) {
  if (old_folder == new_folder) return;
  const FolderMove move(old_folder, new_folder);
  ImportedSources record = load_imported_sources(folders);
  ImportedSources next;
  std::vector<ImportedSource> moved;
  bool changed = false;
  for (auto& entry : record.entries) {
    // Only this vault's entries are matched against the folder move. Entries whose effect is
    // neither `Moved` nor `Untouched` go into neither list, so they are dropped.
    auto effect = entry.vault == vault ? move.apply(entry.note) : FolderMove::Untouched;
    if (effect == FolderMove::Moved) moved.push_back(std::move(entry));
    if (effect == FolderMove::Untouched) next.entries.push_back(std::move(entry));
    changed = changed || effect != FolderMove::Untouched;
  }
  if (!changed) return;
  // Moved entries are merged after all untouched ones. A moved entry therefore replaces an
  // untouched entry with the same key and is otherwise appended at the end.
  for (auto& entry : moved) next.set(std::move(entry));
  save_ignoring_failure(folders, next);
}

void forget_import(const KnownFolders& folders, const std::string& vault, const std::string& note) {
  ImportedSources record = load_imported_sources(folders);
  if (record.erase(vault, note)) save_ignoring_failure(folders, record);
}

void update_import_id(const KnownFolders& folders, ImportedSources& record,
                      const std::string& vault, const std::string& note,
                      const fsu::FileId& previous, const fsu::FileId& id) {
  // This works on the caller's copy rather than a fresh load, so the copy and the file stay in
  // step. The whole copy is saved.
  const ImportedSource* found = record.find(vault, note);
  if (found == nullptr) return;
  ImportedSource changed = *found;
  changed.id = id;
  changed.previous = previous;
  record.set(std::move(changed));
  save_ignoring_failure(folders, record);
}

}  // namespace inkforge::vault

#include "write_back.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "containment.hpp"
#include "external_sync.hpp"
#include "fs/fs_util.hpp"
#include "imported_sources.hpp"
#include "lib/content_hash.hpp"
#include "note_names.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

Error source_failed(const std::string& detail) { return fail("同步源文件失败", detail); }

struct CheckedSource {
  bool trusted = false;
  bool replaced = false;  // this user's hard-linked source, now another file
  ImportedSource entry;
  std::optional<fsu::NameStatus> status;  // none: the source is missing and is made again
};

// Whether the source named by the vault's record for `note_key` may be written. A failure
// is one to report ("同步源文件失败: {}"), not a refusal.
Result<CheckedSource> check_source(ImportRecords& records, const std::string& vault,
                                   const std::string& note_key, const std::string& note,
                                   const std::string& source) {
  CheckedSource checked;
  const ImportedSource* entry = records.imports().find(vault, note_key);
  if (entry == nullptr || entry->source != source) return checked;
  checked.entry = *entry;

  // The folder's links are resolved; the last component is taken as it is.
  auto folder = fsu::canonical(std::string(parent_text(source)));
  if (!folder) return source_failed(folder.error());
  if (is_within_vault(vault, join_name(*folder, last_segment(source)))) return checked;

  fsu::NameStatus status;
  if (auto ec = fsu::status_of_name(source, status)) {
    if (ec != std::errc::no_such_file_or_directory) return source_failed(fsu::error_text(ec));
  } else {
    if (!status.regular) return checked;
    checked.status = status;
  }
  if (entry->hard_link && checked.status) {
    fsu::NameStatus note_status;
    if (auto ec = fsu::status_of_name(note, note_status))
      return fail("写入失败", fsu::error_text(ec));
    // The note's own file, or where a save stopped between its renames left the source.
    if (status.id != note_status.id && status.id != entry->id && status.id != entry->previous) {
      // Another editor's save (a new file renamed over it) leaves a file of one name; a
      // second name of some other file is refused.
      checked.replaced = status.links == 1;
      return checked;
    }
  }
  checked.trusted = true;
  return checked;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Both files there, the source a regular file apart from the note (a hard link is one file).
bool apart(const std::string& note_path, const std::string& source_path, struct stat& note,
           struct stat& source) {
  if (::stat(note_path.c_str(), &note) != 0 || ::lstat(source_path.c_str(), &source) != 0)
    return false;
  return S_ISREG(source.st_mode) && (note.st_dev != source.st_dev || note.st_ino != source.st_ino);
}

}  // namespace

bool source_ahead_of_note(const std::string& note_path, const std::string& source_path) {
  struct stat note {
  }, source{};
  if (!apart(note_path, source_path, note, source)) return false;
  // A save writes the note first and its source after: a source written later is in step
  // as long as both hold the same text.
  if (!later(source.st_mtim, note.st_mtim)) return false;
  std::string note_bytes, source_bytes;
  if (fsu::read_whole_file(note_path, note_bytes) ||
      fsu::read_whole_file(source_path, source_bytes))
    return false;
  return note_bytes != source_bytes;
}

ImportRecords::ImportRecords(const KnownFolders& folders, std::optional<std::string> vault_path)
    : folders_(folders), vault_path_(std::move(vault_path)) {}

ExternalSyncFile& ImportRecords::links() {
  if (!links_) links_ = vault_path_ ? load_external_sync(*vault_path_) : ExternalSyncFile{};
  return *links_;
}

ImportedSources& ImportRecords::imports() {
  if (!imports_) imports_ = load_imported_sources(folders_);
  return *imports_;
}

namespace {

// `drop_sync_link` on the command's copies of the records.
void drop_link(ImportRecords& records, const std::string& vault, const std::string& note_key) {
  if (records.imports().erase(vault, note_key)) {
    [[maybe_unused]] auto ignored = save_imported_sources(records.folders(), records.imports());
  }
  if (records.links().erase(note_key)) {
    [[maybe_unused]] auto ignored = save_external_sync(*records.vault_path(), records.links());
  }
}

// The command's record entry of an import, changed there and saved at once.
void record_agreed(ImportRecords& records, const std::string& vault, const std::string& key,
                   std::string hash) {
  const ImportedSource* found = records.imports().find(vault, key);
  if (found == nullptr || found->agreed == hash) return;
  ImportedSource changed = *found;
  changed.agreed = std::move(hash);
  records.imports().set(std::move(changed));
  [[maybe_unused]] auto ignored = save_imported_sources(records.folders(), records.imports());
}

bool note_changed_since_agreed(const ImportedSource* entry, const struct stat& note,
                               std::string_view bytes) {
  if (entry == nullptr) return true;
  if (!entry->agreed.empty()) return content_hash_text(bytes) != entry->agreed;
  // A record from before: a hard-linked note is still the pair's file, or another's now.
  const fsu::FileId id{static_cast<unsigned long long>(note.st_dev),
                       static_cast<unsigned long long>(note.st_ino)};
  return !entry->hard_link || (id != entry->id && id != entry->previous);
}

Result<void> note_failed(const std::error_code& ec) {
  return fail("写入失败", fsu::error_text(ec));
}

}  // namespace

std::string copy_name(const std::string& note_path, std::string_view label, int n) {
  std::string name(last_segment(note_path));
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".md") == 0)
    name.resize(name.size() - 3);
  std::string tag(label);
  if (n > 1) tag += " " + std::to_string(n);
  // Cut to fit the file system's limit on a name: a long note's copy is still made.
  return join_name(std::string(parent_text(note_path)), fit_name(name, "（" + tag + "）.md"));
}

NoteWrite::NoteWrite(ImportRecords& records, std::string note_path, KnownVersion known)
    : records_(records), note_path_(std::move(note_path)), known_(std::move(known)) {}

const struct stat& NoteWrite::written_status() const {
  return kind_ == Kind::HardLinked ? pair_.written : staged_.written;
}

// What an exchange took off the note's path: gone when it is the note the page knew (or,
// without a version, when the save replaces whatever is there), else another program's text,
// kept beside the note under the first free name.
void NoteWrite::keep_or_remove(const std::string& displaced, bool unknown) {
  if (displaced.empty()) return;
  if (!unknown && (!known_ || known_(displaced))) {
    ::unlink(displaced.c_str());
    return;
  }
  for (int n = 1; n <= 999; ++n) {
    std::string name = copy_name(note_path_, kOtherVersionLabel, n);
    auto ec = fsu::rename_no_replace(displaced, name);
    if (!ec) {
      kept_.push_back(std::move(name));
      return;
    }
    if (ec != std::errc::file_exists) break;
  }
  // No name beside the note takes it: it stays where it is, under a name no sweep removes.
  std::string kept = displaced + ".kept";
  kept_.push_back(fsu::rename_no_replace(displaced, kept) ? displaced : kept);
}

Result<void> NoteWrite::write_beside(std::string_view text) {
  text_ = text;
  if (!settled_) {
    settled_ = true;
    IKF_RETURN_IF_ERROR(settle());
  }
  if (kind_ == Kind::HardLinked) {
    // One new file for both names, staged beside the source and named beside the note.
    const fsu::NameStatus* old = source_old_ ? &*source_old_ : nullptr;
    auto staged = fsu::stage_linked_pair(source_, old, note_path_, text_, pair_);
    if (!staged.error) return {};
    written_ = false;
    if (staged.failed_at_second) return note_failed(staged.error);
    return source_failed(fsu::error_text(staged.error));
  }
  if (written_) return {};
  if (auto ec = fsu::stage_file(note_path_, text_, staged_)) return note_failed(ec);
  return {};
}

Result<void> NoteWrite::put_in_place() {
  if (kind_ == Kind::HardLinked) {
    const fsu::FileId was = source_old_ ? source_old_->id : fsu::FileId{};
    // The record knows the new file before either name moves to it.
    if (const ImportedSource* entry = records_.imports().find(vault_, relative_)) {
      ImportedSource agreed = *entry;
      agreed.agreed = content_hash_text(text_);
      records_.imports().set(std::move(agreed));
    }
    update_import_id(records_.folders(), records_.imports(), vault_, relative_, was, pair_.id);
    std::string source_displaced, note_displaced;
    auto placed = fsu::place_linked_pair(pair_, source_displaced, note_displaced);
    // Both names usually held one file: it is judged once, by the note's name.
    struct stat a {
    }, b{};
    if (!source_displaced.empty() && !note_displaced.empty() &&
        ::lstat(source_displaced.c_str(), &a) == 0 && ::lstat(note_displaced.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      ::unlink(source_displaced.c_str());
      source_displaced.clear();
    }
    keep_or_remove(note_displaced);
    keep_or_remove(source_displaced);
    if (!placed.error) {
      written_ = true;
      return {};
    }
    // The note is the second name: it is never reached on a failure.
    written_ = false;
    if (placed.failed_at_second) return note_failed(placed.error);
    return source_failed(fsu::error_text(placed.error));
  }
  if (written_) return {};
  fsu::StillKnown still_known;
  if (known_) still_known = [&] { return known_(staged_.target); };
  std::string displaced;
  if (auto ec = fsu::place_file(staged_, still_known, displaced)) {
    if (ec != std::errc::operation_canceled) return note_failed(ec);
    found_changed_ = true;
    return {};
  }
  written_ = true;
  // A file that appeared at the path after the note was staged is no version of it at all.
  keep_or_remove(displaced, !staged_.existed);
  return {};
}

Result<void> NoteWrite::write_back() {
  if (drop_link_) drop_link(records_, vault_, relative_);
  if (pending_) return *pending_;
  if (kind_ != Kind::Copied) return {};
  if (const ImportedSource* entry = records_.imports().find(vault_, relative_))
    seen_source_ = entry->agreed;
  if (source_ahead_) {
    // Another program's text in the source, not yet seen here: kept beside the note before
    // the source takes the note's.
    std::string bytes;
    if (auto ec = fsu::read_whole_file(source_, bytes)) {
      retry_ = true;
      return source_failed(fsu::error_text(ec));
    }
    std::error_code ec;
    for (int n = 1; n <= 999; ++n) {
      std::string name = copy_name(note_path_, kOtherVersionLabel, n);
      ec = fsu::create_file_exclusive(name, bytes);
      if (!ec) {
        kept_.push_back(std::move(name));
        break;
      }
      if (ec != std::errc::file_exists) break;
    }
    if (ec) return fail(kChangedSourceMessage, source_);
    seen_source_ = content_hash_text(bytes);
  }
  const fsu::NameStatus* old = source_old_ ? &*source_old_ : nullptr;
  std::string displaced;
  if (auto ec = fsu::replace_name(source_, text_, old, displaced)) {
    retry_ = true;
    return source_failed(fsu::error_text(ec));
  }
  keep_displaced_source(displaced);
  record_agreed(records_, vault_, relative_, content_hash_text(text_));
  return {};
}

// What the write-back took off the source's path: the source as the save last saw it, or
// another program's text written since, kept beside the note.
void NoteWrite::keep_displaced_source(const std::string& displaced) {
  if (displaced.empty()) return;
  struct stat st {};
  const bool same_file = ::lstat(displaced.c_str(), &st) == 0 && source_old_ &&
                         st.st_dev == source_old_->id.device && st.st_ino == source_old_->id.inode;
  std::string bytes;
  const bool read = !fsu::read_whole_file(displaced, bytes);
  if (same_file && (seen_source_.empty() || (read && content_hash_text(bytes) == seen_source_))) {
    ::unlink(displaced.c_str());
    return;
  }
  // The source lies on another file system than the vault, often: its text is copied over.
  if (read) {
    for (int n = 1; n <= 999; ++n) {
      std::string name = copy_name(note_path_, kOtherVersionLabel, n);
      auto ec = fsu::create_file_exclusive(name, bytes);
      if (!ec) {
        kept_.push_back(std::move(name));
        ::unlink(displaced.c_str());
        return;
      }
      if (ec != std::errc::file_exists) break;
    }
  }
  keep_or_remove(displaced, true);
}

// What the records say of the note: no link (or a refused or replaced source, written as a
// plain note with the failure reported after it), a hard-linked pair or a copied import.
Result<void> NoteWrite::settle() {
  kind_ = Kind::Note;
  if (!records_.vault_path()) return {};
  const std::string& vault_path = *records_.vault_path();
  auto write_now = [&]() -> Result<void> {
    IKF_RETURN_IF_ERROR(write_beside(text_));
    return put_in_place();
  };
  // A new note: its place in the vault is known once it exists.
  if (!fsu::exists(note_path_)) IKF_RETURN_IF_ERROR(write_now());
  // By the listed path: a note in a linked folder lies outside the vault once canonical.
  auto relative = note_relative_path_as_listed(vault_path, note_path_);
  if (!relative) {
    pending_ = std::move(relative).take_error();
    return {};
  }
  relative_ = *relative;
  const std::string* linked = records_.links().find(relative_);
  if (linked == nullptr) return {};
  source_ = *linked;

  IKF_ASSIGN_OR_RETURN(vault_, canonical_vault_dir(vault_path));
  const std::string note = join_vault_path(vault_, relative_);
  auto checked = check_source(records_, vault_, relative_, note, source_);
  if (!checked) {
    retry_ = true;
    pending_ = std::move(checked).take_error();
    return {};
  }
  if (checked->replaced) {
    // Still this user's file: its new text is another program's, never overwritten here.
    pending_ = fail(kReplacedSourceMessage, source_);
    return {};
  }
  if (!checked->trusted) {
    // Saved first, so the note is never lost because its source was refused.
    drop_link_ = true;
    pending_ = fail(kRefusedSourceMessage, source_);
    return {};
  }
  source_old_ = checked->status;
  if (checked->entry.hard_link) {
    kind_ = Kind::HardLinked;
    return {};
  }
  kind_ = Kind::Copied;
  source_ahead_ = source_old_.has_value() &&
                  source_changed_since_agreed(records_, vault_, relative_, note, source_);
  return {};
}

Result<void> save_note_in_vault(const KnownFolders& folders, const std::string& vault_path,
                                const std::string& note_path, std::string_view text,
                                bool* note_written) {
  ImportRecords records(folders, vault_path);
  NoteWrite write(records, note_path);
  auto result = [&]() -> Result<void> {
    IKF_RETURN_IF_ERROR(write.write_beside(text));
    IKF_RETURN_IF_ERROR(write.put_in_place());
    return write.write_back();
  }();
  if (note_written) *note_written = write.note_written();
  return result;
}

std::optional<TrustedSource> trusted_source_of(const KnownFolders& folders,
                                               const std::string& vault_path,
                                               const std::string& note_path) {
  ImportRecords records(folders, vault_path);
  return trusted_source_of(records, note_path);
}

std::optional<TrustedSource> trusted_source_of(ImportRecords& records,
                                               const std::string& note_path) {
  // A vault without imports has no record: one status query, nothing resolved.
  if (!records.vault_path()) return std::nullopt;
  const std::string& vault_path = *records.vault_path();
  if (records.links().links.empty()) return std::nullopt;
  auto relative = note_relative_path_as_listed(vault_path, note_path);
  if (!relative) return std::nullopt;
  const std::string* linked = records.links().find(*relative);
  if (linked == nullptr) return std::nullopt;
  auto vault = canonical_vault_dir(vault_path);
  if (!vault) return std::nullopt;
  const ImportedSource* entry = records.imports().find(*vault, *relative);
  if (entry == nullptr || entry->source != *linked) return std::nullopt;
  return TrustedSource{*linked, entry->hard_link, *vault, *relative};
}

bool source_changed_since_agreed(ImportRecords& records, const std::string& vault,
                                 const std::string& note_key, const std::string& note_path,
                                 const std::string& source_path) {
  const ImportedSource* entry = records.imports().find(vault, note_key);
  if (entry == nullptr || entry->agreed.empty())
    return source_ahead_of_note(note_path, source_path);
  struct stat note {
  }, source{};
  if (!apart(note_path, source_path, note, source)) return false;
  std::string source_bytes, note_bytes;
  if (fsu::read_whole_file(source_path, source_bytes)) return false;
  if (content_hash_text(source_bytes) == entry->agreed) return false;
  if (fsu::read_whole_file(note_path, note_bytes)) return false;
  return note_bytes != source_bytes;
}

Result<std::string> adopt_changed_source(ImportRecords& records, const TrustedSource& source,
                                         const std::string& note_path) {
  fsu::NameStatus status;
  if (auto ec = fsu::status_of_name(source.path, status))
    return fail("读取失败", fsu::error_text(ec));
  if (!status.regular) return fail("读取失败", std::strerror(EINVAL));
  std::string bytes;
  if (auto ec = fsu::read_whole_file(source.path, bytes))
    return fail("读取失败", fsu::error_text(ec));

  // Never a side dropped: the note's own text, changed since the two agreed, stays beside it.
  std::string kept;
  std::string note_bytes;
  struct stat note {};
  if (!fsu::read_whole_file(note_path, note_bytes, &note) && note_bytes != bytes &&
      note_changed_since_agreed(records.imports().find(source.vault, source.note_key), note,
                                note_bytes)) {
    std::error_code ec;
    for (int n = 1; n <= 999; ++n) {
      std::string name = copy_name(note_path, kVaultVersionLabel, n);
      ec = fsu::create_file_exclusive(name, note_bytes);
      if (!ec) {
        kept = std::move(name);
        break;
      }
      if (ec != std::errc::file_exists) break;
    }
    if (kept.empty()) return fail("写入失败", fsu::error_text(ec));
  }

  if (source.hard_link) {
    // A second name of the source's new file, put in place of the note in one rename.
    std::string staged = std::string(parent_text(note_path)) + "/." +
                         std::string(last_segment(note_path)) + ".adopt-tmp";
    ::unlink(staged.c_str());
    if (::link(source.path.c_str(), staged.c_str()) == 0) {
      if (::rename(staged.c_str(), note_path.c_str()) != 0) {
        int saved = errno;
        ::unlink(staged.c_str());
        return fail("写入失败", std::strerror(saved));
      }
      record_agreed(records, source.vault, source.note_key, content_hash_text(bytes));
      update_import_id(records.folders(), records.imports(), source.vault, source.note_key,
                       status.id, status.id);
      return kept;
    }
  }
  if (auto ec = fsu::replace_file(note_path, bytes)) return fail("写入失败", fsu::error_text(ec));
  record_agreed(records, source.vault, source.note_key, content_hash_text(bytes));
  return kept;
}

}  // namespace inkforge::vault

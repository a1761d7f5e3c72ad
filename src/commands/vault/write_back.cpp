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
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

Result<void> save_note(const std::string& path, std::string_view text) {
  if (auto ec = fsu::replace_file(path, text)) return fail("写入失败", fsu::error_text(ec));
  return {};
}

Error source_failed(const std::string& detail) { return fail("同步源文件失败", detail); }

struct CheckedSource {
  bool trusted = false;
  bool replaced = false;  // this user's hard-linked source, now another file
  ImportedSource entry;
  std::optional<fsu::NameStatus> status;  // none: the source is missing and is made again
};

// Whether the source named by the vault's record for `note_key` may be written. A failure
// is one to report ("同步源文件失败: {}"), not a refusal.
Result<CheckedSource> check_source(const KnownFolders& folders, const std::string& vault,
                                   const std::string& note_key, const std::string& note,
                                   const std::string& source) {
  CheckedSource checked;
  ImportedSources imports = load_imported_sources(folders);
  const ImportedSource* entry = imports.find(vault, note_key);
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

}  // namespace

bool source_ahead_of_note(const std::string& note_path, const std::string& source_path) {
  struct stat note {
  }, source{};
  if (::stat(note_path.c_str(), &note) != 0 || ::lstat(source_path.c_str(), &source) != 0)
    return false;
  if (!S_ISREG(source.st_mode) || (note.st_dev == source.st_dev && note.st_ino == source.st_ino))
    return false;
  // A save writes the note first and its source after: a source written later is in step
  // as long as both hold the same text.
  if (!later(source.st_mtim, note.st_mtim)) return false;
  std::string note_bytes, source_bytes;
  if (fsu::read_whole_file(note_path, note_bytes) ||
      fsu::read_whole_file(source_path, source_bytes))
    return false;
  return note_bytes != source_bytes;
}

Result<void> save_note_in_vault(const KnownFolders& folders, const std::string& vault_path,
                                const std::string& note_path, std::string_view text,
                                bool* note_written) {
  bool own_written = false;
  bool& written = note_written ? *note_written : own_written;
  written = false;
  auto write_note = [&]() -> Result<void> {
    if (written) return {};
    auto saved = save_note(note_path, text);
    written = saved.ok();
    return saved;
  };
  // A new note: its place in the vault is known once it exists.
  if (!fsu::exists(note_path)) {
    if (auto saved = write_note(); !saved) return saved;
  }
  // By the listed path: a note in a linked folder lies outside the vault once canonical.
  auto relative = note_relative_path_as_listed(vault_path, note_path);
  if (!relative) {
    if (auto saved = write_note(); !saved) return saved;
    return std::move(relative).take_error();
  }
  ExternalSyncFile record = load_external_sync(vault_path);
  const std::string* linked = record.find(*relative);
  if (linked == nullptr) return write_note();
  const std::string source = *linked;

  IKF_ASSIGN_OR_RETURN(std::string vault, canonical_vault_dir(vault_path));
  const std::string note = join_vault_path(vault, *relative);
  auto checked = check_source(folders, vault, *relative, note, source);
  if (!checked) {
    if (auto saved = write_note(); !saved) return saved;
    return std::move(checked).take_error();
  }
  if (checked->replaced) {
    // Still this user's file: its new text is another program's, never overwritten here.
    if (auto saved = write_note(); !saved) return saved;
    return fail(kReplacedSourceMessage, source);
  }
  if (!checked->trusted) {
    // Saved first, so the note is never lost because its source was refused.
    if (auto saved = write_note(); !saved) return saved;
    drop_sync_link(folders, vault_path, *relative);
    return fail(kRefusedSourceMessage, source);
  }
  const fsu::NameStatus* old = checked->status ? &*checked->status : nullptr;
  const fsu::FileId was = old ? old->id : fsu::FileId{};

  if (checked->entry.hard_link) {
    auto replaced = fsu::replace_linked_pair(source, old, note, text, [&](const fsu::FileId& id) {
      update_import_id(folders, vault, *relative, was, id);
    });
    if (!replaced.error) {
      written = true;
      return {};
    }
    written = false;  // the note is the second name: it is never reached on a failure
    if (replaced.failed_at_second) return fail("写入失败", fsu::error_text(replaced.error));
    return source_failed(fsu::error_text(replaced.error));
  }
  // Another program's text in the source, not yet seen here, is never written over.
  const bool ahead = old != nullptr && source_ahead_of_note(note, source);
  if (auto saved = write_note(); !saved) return saved;
  if (ahead) return fail(kChangedSourceMessage, source);
  if (auto ec = fsu::replace_name(source, text, old)) return source_failed(fsu::error_text(ec));
  return {};
}

std::optional<TrustedSource> trusted_source_of(const KnownFolders& folders,
                                               const std::string& vault_path,
                                               const std::string& note_path) {
  // A vault without imports has no record: one status query, nothing resolved.
  ExternalSyncFile record = load_external_sync(vault_path);
  if (record.links.empty()) return std::nullopt;
  auto relative = note_relative_path_as_listed(vault_path, note_path);
  if (!relative) return std::nullopt;
  const std::string* linked = record.find(*relative);
  if (linked == nullptr) return std::nullopt;
  auto vault = canonical_vault_dir(vault_path);
  if (!vault) return std::nullopt;
  ImportedSources imports = load_imported_sources(folders);
  const ImportedSource* entry = imports.find(*vault, *relative);
  if (entry == nullptr || entry->source != *linked) return std::nullopt;
  return TrustedSource{*linked, entry->hard_link, *vault, *relative};
}

Result<void> adopt_changed_source(const KnownFolders& folders, const TrustedSource& source,
                                  const std::string& note_path) {
  fsu::NameStatus status;
  if (auto ec = fsu::status_of_name(source.path, status))
    return fail("读取失败", fsu::error_text(ec));
  if (!status.regular) return fail("读取失败", std::strerror(EINVAL));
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
      update_import_id(folders, source.vault, source.note_key, status.id, status.id);
      return {};
    }
  }
  std::string bytes;
  if (auto ec = fsu::read_whole_file(source.path, bytes))
    return fail("读取失败", fsu::error_text(ec));
  if (auto ec = fsu::replace_file(note_path, bytes)) return fail("写入失败", fsu::error_text(ec));
  return {};
}

}  // namespace inkforge::vault

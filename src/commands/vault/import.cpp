/*
 * Imports an outside Markdown file into the vault. import_external_markdown canonicalises and
 * checks the source and answers with an existing note when the source is inside the vault or
 * already linked. Otherwise it takes a process-wide key for the vault and source pair before
 * running the body. import_into_vault picks the first free root name, places the note as a hard
 * link or an exclusive copy, then records the external-sync link and the per-user import record,
 * in that order. A second import of the same pair polls until the first releases its key, then
 * returns the first one's note.
 */
#include "import.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "containment.hpp"
#include "external_sync.hpp"
#include "fs/fs_util.hpp"
#include "imported_sources.hpp"
#include "lib/content_hash.hpp"
#include "lib/markdown_path.hpp"
#include "lib/scope_exit.hpp"
#include "listing.hpp"
#include "vault_commands.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

constexpr std::string_view kUnnamed = "未命名";
// Wait between checks while another import of the same file holds the key.
constexpr auto kWaitForOtherImport = std::chrono::milliseconds(25);

// Characters dropped from the name base; '/' and '\' among them keep the note at the vault root.
bool is_forbidden_name_char(char c) {
  switch (c) {
    case ':':
    case '<':
    case '>':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// The candidate names in the order they are tried: "{base}.md", "{base}-1.md", ...
std::string candidate_name(const std::string& base, unsigned n) {
  return n == 0 ? base + ".md" : base + "-" + std::to_string(n) + ".md";
}

// The per-user record of this import: which file the source is, and whether the note is a
// second name of it.
Result<void> record_import(const KnownFolders& folders, const std::string& canonical_vault,
                           const std::string& name, const std::string& source,
                           const std::string& note) {
  // The note counts as a second name of the source when both report the same identity; the hash is
  // taken from the note's text as placed.
  fsu::NameStatus source_status;
  fsu::NameStatus note_status;
  if (auto ec = fsu::status_of_name(source, source_status)) {
    return fail("读取源文件失败", fsu::error_text(ec));
  }
  if (auto ec = fsu::status_of_name(note, note_status)) {
    return fail("复制到笔记库失败", fsu::error_text(ec));
  }
  std::string text;
  if (auto ec = fsu::read_whole_file(note, text)) {
    return fail("复制到笔记库失败", fsu::error_text(ec));
  }
  return remember_import(
      folders, ImportedSource{canonical_vault, name, source, source_status.id, source_status.id,
                              source_status.id == note_status.id, content_hash_text(text)});
}

// A file named .md that is no text (a picture, an archive, UTF-16) could never be opened as
// a note once copied in: refused before anything is made.
Result<void> check_text_source(const std::string& source, const std::string& shown) {
  std::string bytes;
  if (auto ec = fsu::read_whole_file(source, bytes)) {
    return fail("读取源文件失败", fsu::error_text(ec));
  }
  // Invalid UTF-8 or any NUL byte refuses the file, which catches the PNG header and the UTF-16
  // text in the tests.
  if (!is_valid_utf8(bytes) || bytes.find('\0') != std::string::npos) {
    return fail("只能导入 UTF-8 文本的 Markdown 文件，该文件不是文本", shown);
  }
  return {};
}

}  // namespace

// Function-local static: one set per process, built on first use.
InFlightImports& InFlightImports::instance() {
  static InFlightImports imports;
  return imports;
}

bool InFlightImports::try_add(const std::string& key) {
  std::lock_guard lock(mutex_);
  // insert reports false when the key is already present, which tells the caller another import
  // holds it.
  return keys_.insert(key).second;
}

void InFlightImports::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  keys_.erase(key);
}

bool InFlightImports::contains(const std::string& key) {
  std::lock_guard lock(mutex_);
  return keys_.count(key) != 0;
}

std::string import_guard_key(const std::string& vault_path, const std::string& source) {
  // Example: ' "/home/u/Vault" ' and '/o/Plan.MD' give '/home/u/Vault|/o/Plan.MD'.
  return path_match_key(vault_path) + "|" + path_match_key(source);
}

std::optional<std::string> find_linked_note(const std::string& vault_path,
                                            const std::string& source) {
  ExternalSyncFile record = load_external_sync(vault_path);
  // Links whose note was deleted outside the app are passed over, so a stale link never answers an
  // import.
  for (const std::string& note : notes_linked_to(record, source)) {
    std::string path = join_vault_path(vault_path, note);
    if (fsu::is_regular_file(path)) return path;
  }
  return std::nullopt;
}

std::string import_name_base(const std::string& source) {
  std::string_view name = last_segment(source);
  std::size_t dot = name.rfind('.');
  // A dot at position 0 is kept as part of the name, so '/o/.md' gives '.md'. Only the last
  // extension goes, so 'a.b.md' gives 'a.b'.
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  // Invalid UTF-8 in the name falls back to 未命名 as a whole rather than being repaired.
  if (name.empty() || !is_valid_utf8(name)) return std::string(kUnnamed);
  // Names from outside may carry controls and direction characters: dropped, like the
  // characters no file name may hold.
  std::string base;
  // Characters are removed after trimming, so blanks that the removal uncovers stay: ' : b :'
  // becomes ' b '.
  for (char c : trim_space(without_hidden_controls(name))) {
    if (!is_forbidden_name_char(c)) base += c;
  }
  return base.empty() ? std::string(kUnnamed) : base;
}

Result<bool> place_imported_note(const std::string& source, const std::string& path) {
  // link never replaces an existing name, so EEXIST means the name was taken. Any other failure,
  // such as a source on another file system, falls back to a copy.
  if (::link(source.c_str(), path.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  std::string text;
  if (auto ec = fsu::read_whole_file(source, text)) {
    return fail("读取源文件失败", fsu::error_text(ec));
  }
  if (!is_valid_utf8(text)) return fail("读取源文件失败", "stream did not contain valid UTF-8");
  // Exclusive creation keeps the copy from writing over a note made at this name in the meantime.
  auto ec = fsu::create_file_exclusive(path, text);
  if (ec == std::errc::file_exists) return false;
  if (ec) return fail("复制到笔记库失败", fsu::error_text(ec));
  return true;
}

Result<std::string> import_into_vault(const KnownFolders& folders,
                                      const std::string& canonical_vault,
                                      const std::string& vault_path, const std::string& source) {
  // Checked again here, since another import may have linked the source after the caller looked.
  if (auto linked = find_linked_note(vault_path, source)) return *linked;
  const std::string base = import_name_base(source);

  // The listing catches names already used by notes; path_taken also catches anything else at the
  // path, such as a directory or a dangling link.
  IKF_ASSIGN_OR_RETURN(VaultListing listing, collect_vault_listing(vault_path));
  std::unordered_set<std::string> listed;
  for (const VaultFileEntry& entry : listing.files) listed.insert(entry.relative);

  // The loop has no bound: it ends at the first name that is free and placed, or at the first
  // error.
  for (unsigned n = 0;; ++n) {
    std::string name = candidate_name(base, n);
    std::string path = join_name(canonical_vault, name);
    if (listed.count(name) != 0 || fsu::path_taken(path)) continue;

    // Checked for each candidate, since each name gives a different target path.
    IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
    if (auto ec = fsu::create_directories(std::string(parent_text(path)))) {
      return fail("创建目录失败", fsu::error_text(ec));
    }
    IKF_ASSIGN_OR_RETURN(bool placed, place_imported_note(source, path));
    // Taken between the test and the link: another name, never the file that is there.
    if (!placed) continue;

    // The link is saved before the per-user record, so if saving it fails the note stays in the
    // vault without a link.
    IKF_RETURN_IF_ERROR(add_sync_link(vault_path, name, source));
    IKF_RETURN_IF_ERROR(record_import(folders, canonical_vault, name, source, path));
    return replace_invalid_utf8(path);
  }
}

CommandResult import_external_markdown(const KnownFolders& folders, const std::string& vault_path,
                                       const std::string& source_path) {
  return import_external_markdown(
      vault_path, source_path,
      [&](const std::string& canonical_vault, const std::string& vault, const std::string& source) {
        return import_into_vault(folders, canonical_vault, vault, source);
      });
}

CommandResult import_external_markdown(const std::string& vault_path,
                                       const std::string& source_path, ImportBody body) {
  // Refusals come in this order: missing vault, unresolvable source, non-Markdown name, not a
  // regular file. The file's text is checked only after the inside-vault and already-linked
  // shortcuts.
  IKF_ASSIGN_OR_RETURN(std::string vault, canonical_vault_dir(vault_path));
  auto source = fsu::canonical(source_path);
  if (!source) return fail("源文件无效", source.error());
  if (!is_markdown_path(*source)) return Error{"只能导入 Markdown 文件"};
  if (!fsu::is_regular_file(*source)) return fail("文件不存在", source_path);
  // A source already in the vault is opened where it is, and no link is recorded.
  if (is_within_vault(vault, *source)) return Json(replace_invalid_utf8(*source));
  if (auto linked = find_linked_note(vault_path, *source))
    return Json(replace_invalid_utf8(*linked));
  IKF_RETURN_IF_ERROR(check_text_source(*source, source_path));

  const std::string key = import_guard_key(vault_path, *source);
  InFlightImports& imports = InFlightImports::instance();
  for (;;) {
    bool added;
    try {
      // A failing mutex lock throws std::system_error, which is reported as an error instead of
      // importing without the guard.
      added = imports.try_add(key);
    } catch (const std::system_error&) {
      return Error{"导入锁不可用"};
    }
    if (added) break;
    // The same file is being imported into this vault right now: its note is the answer.
    if (auto linked = find_linked_note(vault_path, *source))
      return Json(replace_invalid_utf8(*linked));
    // Polling: each wait is followed by another try_add or by a look for the other import's note.
    std::this_thread::sleep_for(kWaitForOtherImport);
  }
  // Released on every way out: a key left behind would make the next import wait forever.
  ScopeExit release([&] { imports.remove(key); });
  // The body gets the canonical vault, the vault path as given and the canonical source.
  IKF_ASSIGN_OR_RETURN(std::string imported, body(vault, vault_path, *source));
  return Json(imported);
}

}  // namespace inkforge::vault

#include "document_commands.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "commands/vault/external_sync.hpp"
#include "commands/vault/note_checks.hpp"
#include "commands/vault/vault_paths.hpp"
#include "commands/vault/write_back.hpp"
#include "fs/fs_util.hpp"
#include "lib/base64.hpp"
#include "note_version.hpp"

namespace inkforge::documents {
namespace fsu = inkforge::fsu;
namespace {

// The shared checks of both reads; the messages carry the path exactly as given. A file past
// `max_bytes` is refused on its size, before any of it is read. `read`, when given, receives
// the status of the file the bytes were read from.
Result<std::string> read_checked(const std::string& path, std::optional<std::uint64_t> max_bytes,
                                 struct stat* read = nullptr) {
  struct stat st;
  if (!vault::is_usable_path(path) || ::stat(path.c_str(), &st) != 0) {
    return fail("文件不存在", path);
  }
  if (!S_ISREG(st.st_mode)) return fail("路径不是文件", path);
  IKF_RETURN_IF_ERROR(vault::check_read_size(static_cast<std::uint64_t>(st.st_size), max_bytes));
  std::string bytes;
  if (auto ec = fsu::read_whole_file(path, bytes, read))
    return fail("读取失败", fsu::error_text(ec));
  return bytes;
}

// The note's path is one the system can take, and its folders are there.
Result<void> make_room(const std::string& path) {
  if (fsu::has_nul(path)) return fail("写入失败", fsu::kNulPathDetail);
  if (!vault::is_usable_path(path)) return fail("写入失败", std::strerror(ENAMETOOLONG));
  std::string parent(vault::parent_text(path));
  if (!parent.empty()) {
    if (auto ec = fsu::create_directories(parent)) return fail("创建目录失败", fsu::error_text(ec));
  }
  return {};
}

}  // namespace

CommandResult read_file(const std::string& path, std::optional<std::uint64_t> max_bytes) {
  IKF_ASSIGN_OR_RETURN(std::string bytes, read_checked(path, max_bytes));
  if (!vault::is_valid_utf8(bytes)) return fail("读取失败", vault::kInvalidUtf8Detail);
  return Json(std::move(bytes));
}

CommandResult read_binary_file(const std::string& path, std::optional<std::uint64_t> max_bytes) {
  // Base64 text, which the page's wrapper turns back into bytes: a third over the file's
  // size, where an array of numbers cost dozens of times it. The bytes are let go before
  // the reply is written out.
  std::string text;
  {
    IKF_ASSIGN_OR_RETURN(std::string bytes, read_checked(path, max_bytes));
    text = base64_encode(bytes);
  }
  return Json(std::move(text));
}

CommandResult write_file(const KnownFolders& folders, const std::string& path,
                         std::string_view content, const std::optional<std::string>& vault_path) {
  // Refused before the folders are made: creating them one by one along a huge path costs
  // time in proportion to its square. A note outside the vault is refused before anything
  // of it is made.
  if (vault_path && !fsu::has_nul(path))
    IKF_RETURN_IF_ERROR(vault::check_note_in_vault(*vault_path, path));
  IKF_RETURN_IF_ERROR(make_room(path));
  if (vault_path) {
    IKF_RETURN_IF_ERROR(vault::save_note_in_vault(folders, *vault_path, path, content));
    return Json(nullptr);
  }
  // Replaced whole, so a crash never leaves the note empty or half-written.
  if (auto ec = fsu::replace_file(path, content)) return fail("写入失败", fsu::error_text(ec));
  return Json(nullptr);
}

}  // namespace inkforge::documents

namespace inkforge::documents {
namespace {

std::string stat_text(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// The note's version (note_version.hpp) and, for an imported note, its source's status.
struct Versions {
  std::string note;    // empty: no regular file at the path; else its status
  std::string source;  // empty: no trusted source; "-": the source is missing
  std::optional<vault::TrustedSource> trusted;
  std::string text() const { return source.empty() ? note : note + "|" + source; }
};

Versions versions_of(vault::ImportRecords& records, const std::string& path) {
  Versions v;
  struct stat st;
  if (vault::is_usable_path(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    v.note = stat_text(st);
  }
  if (records.vault_path() && !v.note.empty()) {
    v.trusted = vault::trusted_source_of(records, path);
    if (v.trusted) {
      v.source = ::stat(v.trusted->path.c_str(), &st) == 0 ? stat_text(st) : std::string("-");
    }
  }
  return v;
}

bool vault_gone(const std::optional<std::string>& vault_path) {
  return vault_path && !vault_path->empty() && !fsu::is_directory(*vault_path);
}

Json state_only(const char* state) { return Json{{"state", state}}; }

// The state of the files against `expected`; a changed source alone is taken into the note.
Result<Json> compare(vault::ImportRecords& records, const std::string& path,
                     const std::string& expected) {
  if (vault_gone(records.vault_path())) return state_only("vaultMissing");
  Versions now = versions_of(records, path);
  if (now.note.empty()) return state_only("missing");
  auto bar = expected.find('|');
  const std::string expected_note = expected.substr(0, bar);
  const std::string expected_source = bar == std::string::npos ? "" : expected.substr(bar + 1);
  auto known = parse_version(expected_note);
  Matched note = known ? match_version(path, *known) : Matched{Match::Changed, now.note};
  if (note.match == Match::Missing) return state_only("missing");
  now.note = note.version;
  if (note.match == Match::Same) {
    // The note as the page knows it. A source that is gone, or no longer linked, changes
    // no text here (the next save makes it again); a source another program changed is
    // taken into the note.
    if (!now.trusted || expected_source.empty() || now.source == expected_source ||
        now.source == "-") {
      return Json{{"state", "same"}, {"version", now.text()}};
    }
    IKF_ASSIGN_OR_RETURN(std::string kept,
                         vault::adopt_changed_source(records, *now.trusted, path));
    now = versions_of(records, path);
    std::string bytes;
    struct stat st;
    if (!fsu::read_whole_file(path, bytes, &st)) now.note = version_of(st, bytes).text();
    Json reply{{"state", "changed"}, {"version", now.text()}};
    if (!kept.empty()) reply["otherCopies"] = Json::array({kept});
    return reply;
  }
  return Json{{"state", "changed"}, {"version", now.text()}};
}

// Whether a file is the note as `known` names it; without a version, every file is.
vault::KnownVersion is_version(const std::optional<NoteVersion>& known) {
  if (!known) return {};
  return [known = *known](const std::string& file) {
    return match_version(file, known).match == Match::Same;
  };
}

Json changed_now(vault::ImportRecords& records, const std::string& path) {
  Versions now = versions_of(records, path);
  if (now.note.empty()) return state_only("missing");
  return Json{{"state", "changed"}, {"version", now.text()}};
}

// The version of a save is the file the program wrote, as written: a change another program
// makes after it was put in place is a change at the next check.
Json saved_reply(vault::ImportRecords& records, const std::string& path,
                 const vault::NoteWrite& write, std::string_view content,
                 const Result<void>& written_back) {
  Versions now = versions_of(records, path);
  now.note = version_of(write.written_status(), content).text();
  Json copies = Json::array();
  for (const auto& copy : write.kept_copies()) copies.push_back(copy);
  return Json{{"state", "saved"},
              {"version", now.text()},
              {"writeBackError", written_back ? Json(nullptr) : Json(written_back.error())},
              {"writeBackRetry", !written_back && write.write_back_retry()},
              {"otherCopies", std::move(copies)}};
}

}  // namespace

CommandResult read_note(const KnownFolders& folders, const std::string& path,
                        const std::optional<std::string>& vault_path) {
  // The source's version first, and the note's that of the file its text was read from: a
  // change during the read then shows as a change at the next check.
  vault::ImportRecords records(folders, vault_path);
  Versions before = versions_of(records, path);
  // A source another program changed while this note was not open is not what the page
  // reads here: the first check takes it in, as a change made while it was open would be.
  if (before.trusted && before.source != "-" &&
      vault::source_changed_since_agreed(records, before.trusted->vault, before.trusted->note_key,
                                         path, before.trusted->path)) {
    before.source = "unsynced";
  }
  struct stat read;
  IKF_ASSIGN_OR_RETURN(std::string bytes, read_checked(path, std::nullopt, &read));
  if (!vault::is_valid_utf8(bytes)) return fail("读取失败", vault::kInvalidUtf8Detail);
  before.note = version_of(read, bytes).text();
  return Json{{"content", std::move(bytes)}, {"version", before.text()}};
}

CommandResult check_note(const KnownFolders& folders, const std::string& path,
                         const std::optional<std::string>& vault_path,
                         const std::string& expected) {
  vault::ImportRecords records(folders, vault_path);
  IKF_ASSIGN_OR_RETURN(Json state, compare(records, path, expected));
  return state;
}

CommandResult save_note(const KnownFolders& folders, const std::string& path,
                        std::string_view content, const std::optional<std::string>& vault_path,
                        const std::optional<std::string>& expected) {
  if (vault_gone(vault_path)) return state_only("vaultMissing");
  vault::ImportRecords records(folders, vault_path);
  std::optional<NoteVersion> known;
  if (expected) {
    IKF_ASSIGN_OR_RETURN(Json state, compare(records, path, *expected));
    if (state["state"] != "same") return state;
    const std::string version = state["version"].get<std::string>();
    known = parse_version(std::string_view(version).substr(0, version.find('|')));
  }
  IKF_RETURN_IF_ERROR(make_room(path));
  vault::NoteWrite write(records, path, is_version(known));
  IKF_RETURN_IF_ERROR(write.write_beside(content));
  IKF_RETURN_IF_ERROR(write.put_in_place());
  if (write.found_changed()) return changed_now(records, path);
  auto written_back = write.write_back();
  return saved_reply(records, path, write, content, written_back);
}

CommandResult save_note_copy(const KnownFolders& folders, const std::string& path,
                             std::string_view content, const std::string& label,
                             const std::optional<std::string>& vault_path) {
  if (vault_gone(vault_path)) return fail("写入失败", "笔记库文件夹已不存在");
  if (fsu::has_nul(path) || fsu::has_nul(label)) return fail("写入失败", fsu::kNulPathDetail);
  IKF_RETURN_IF_ERROR(vault::check_copy_label(label));
  if (vault_path) IKF_RETURN_IF_ERROR(vault::check_note_in_vault(*vault_path, path));
  std::string parent(vault::parent_text(path));
  if (!parent.empty()) {
    if (auto ec = fsu::create_directories(parent)) return fail("创建目录失败", fsu::error_text(ec));
  }
  std::error_code last;
  for (int n = 1; n <= 999; ++n) {
    std::string candidate = vault::copy_name(path, label, n);
    last = fsu::create_file_exclusive(candidate, content);
    if (!last) {
      // A new note: it inherits no stale link recorded at its path.
      if (vault_path) vault::drop_sync_link_for_note(folders, *vault_path, candidate);
      return Json(candidate);
    }
    if (last != std::errc::file_exists) break;
  }
  return fail("写入失败", fsu::error_text(last));
}

std::vector<std::string> watched_paths(const KnownFolders& folders, const std::string& path,
                                       const std::optional<std::string>& vault_path) {
  std::vector<std::string> paths;
  if (path.empty()) return paths;
  paths.push_back(path);
  if (!vault_path || vault_path->empty()) return paths;
  // The folders between the note and the vault, and the vault folder itself: renaming or
  // removing any of them takes the note away.
  std::string folder(vault::parent_text(path));
  for (int depth = 0; depth < 64 && !folder.empty(); ++depth) {
    paths.push_back(folder);
    if (vault::same_path(folder, *vault_path)) break;
    if (folder.size() <= vault_path->size()) break;
    folder = std::string(vault::parent_text(folder));
  }
  if (auto source = vault::trusted_source_of(folders, *vault_path, path))
    paths.push_back(source->path);
  return paths;
}

}  // namespace inkforge::documents

// The commands that change the vault's structure: notes and categories are created, deleted,
// renamed and moved here, and their external-sync links follow them.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "containment.hpp"
#include "external_sync.hpp"
#include "fs/fs_util.hpp"
#include "listing.hpp"
#include "vault_commands.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

constexpr std::string_view kInboxName = "inbox.md";
constexpr std::string_view kInboxText = "# 收件箱\n\n";

// Every file system call would cut such a path short at the NUL and act on another path.
// A vault path past the system's limits cannot name a folder either.
Error nul_vault(const std::string& vault_path) { return fail("笔记目录不存在", vault_path); }
Error nul_target() { return Error{"目标路径无效"}; }
// A path past PATH_MAX or NAME_MAX gets the message its creation would have failed with, but
// before any work: joining or creating folders along a huge path costs far more than reading
// it.
Error too_long(std::string_view prefix) { return fail(prefix, path_too_long_detail()); }

std::string errno_text(int code) { return fsu::error_text({code, std::generic_category()}); }

// Names shown in the tree and the dialogs: a control or direction character would break the
// row or turn the rest of the name around. Refused rather than dropped, so the note gets the
// name the user sees in the message.
constexpr std::string_view kNoteNameControls = "文件名不能包含控制字符或文字方向控制符";
constexpr std::string_view kFolderNameControls = "分类名不能包含控制字符或文字方向控制符";

// A category the listing skips would hold notes the tree never shows.
Error skipped_category(const std::string& name) {
  return Error{"分类名「" + name +
               "」不可用：以 . 开头的名字和 dist、node_modules、gtk_shell 不会显示在笔记库中"};
}

// The checks a new name passes before anything touches the disk; none when it passes.
std::optional<Error> refuse_name(std::string_view relative, bool is_folder) {
  if (has_hidden_control(relative)) {
    return Error{std::string(is_folder ? kFolderNameControls : kNoteNameControls)};
  }
  // ".md" alone has no extension to the listing, which would never show the note.
  if (!is_folder && last_segment(relative) == ".md") return Error{"文件名不能为空"};
  if (auto skipped = skipped_folder_in(relative, is_folder); !skipped.empty()) {
    return skipped_category(skipped);
  }
  return std::nullopt;
}

// Whether `path` or a name that is the same after normalisation is there already: the two
// would look alike in the tree. `moving` itself, respelt, takes nothing.
bool taken_as_shown(const std::string& path, std::string_view moving = {}) {
  if (fsu::path_taken(path)) return true;
  std::string folder(parent_text(path));
  auto twin = nfc_twin_in(folder, last_segment(path));
  return twin && !same_path(join_name(folder, *twin), moving);
}

// A folder on the way to `path` that is not there, while one spelt otherwise but the same after
// normalisation is: a second folder would look like the first in the tree.
std::optional<Error> folder_twin_on_way(const std::string& vault_path, const std::string& path) {
  auto vault_parts = path_components(vault_path);
  auto parts = path_components(path);
  if (parts.size() <= vault_parts.size() + 1 ||
      !std::equal(vault_parts.begin(), vault_parts.end(), parts.begin())) {
    return std::nullopt;
  }
  std::string folder = vault_path;
  for (std::size_t i = vault_parts.size(); i + 1 < parts.size(); ++i) {
    std::string next = join_name(folder, parts[i]);
    if (!fsu::path_taken(next)) {
      auto twin = nfc_twin_in(folder, parts[i]);
      if (!twin) return std::nullopt;
      return Error{"分类「" + *twin + "」已存在，不能再建写法不同但显示相同的分类"};
    }
    folder = std::move(next);
  }
  return std::nullopt;
}

// "# {stem}\n\n", the stem being the last segment without every trailing ".md".
std::string new_note_text(std::string_view relative) {
  std::string_view stem = last_segment(relative);
  while (stem.ends_with(".md")) stem.remove_suffix(3);
  std::string text = "# ";
  text += stem;
  text += "\n\n";
  return text;
}

// The folder of `note_path` relative to the vault as received, by plain components (nothing
// is canonicalised); empty when it is the vault itself or not below it.
std::string folder_below_vault(const std::string& vault_path, std::string_view note_path) {
  std::string_view parent = parent_text(note_path);
  if (vault_path.starts_with('/') != parent.starts_with('/')) return {};
  auto vault_parts = path_components(vault_path);
  auto parent_parts = path_components(parent);
  if (vault_parts.size() > parent_parts.size()) return {};
  for (std::size_t i = 0; i < vault_parts.size(); ++i) {
    if (vault_parts[i] != parent_parts[i]) return {};
  }
  std::string rest;
  for (std::size_t i = vault_parts.size(); i < parent_parts.size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest += parent_parts[i];
  }
  return rest;
}

// A relative folder argument: empty names the vault folder itself.
std::string folder_in_vault(const std::string& vault_path, const std::string& relative) {
  return relative.empty() ? vault_path : join_vault_path(vault_path, relative);
}

// A note now at `note_path` must not take over a link some earlier note left at its path:
// that link would send every save of the new note to an unrelated outside file.
void drop_stale_link(const KnownFolders& folders, const std::string& vault_path,
                     const std::string& note_path) {
  drop_sync_link_for_note(folders, vault_path, note_path);
}

// After a note moved: its link follows it, and a stale link at the new path is dropped.
void follow_link(const KnownFolders& folders, const std::string& vault_path,
                 const Result<std::string>& old_relative, const std::string& new_path) {
  auto new_relative = note_relative_path(vault_path, new_path);
  if (!new_relative) return;
  if (old_relative) {
    rekey_sync_link(folders, vault_path, *old_relative, *new_relative);
  } else {
    drop_sync_link(folders, vault_path, *new_relative);
  }
}

}  // namespace

CommandResult create_note(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& relative_path) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  std::string relative = normalize_relative(relative_path);
  if (relative.empty()) return Error{"文件名不能为空"};
  if (fsu::has_nul(relative)) return nul_target();
  if (!is_note_name(relative)) return Error{"笔记文件必须以 .md 结尾"};
  if (!within_path_limits(relative)) return too_long("创建文件失败");
  if (auto refused = refuse_name(relative, false)) return *refused;

  std::string path = join_vault_path(vault_path, relative);
  if (!within_path_limits(path)) return too_long("创建文件失败");
  if (taken_as_shown(path)) return Error{"文件已存在"};
  if (auto twin = folder_twin_on_way(vault_path, path)) return *twin;
  IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
  if (auto ec = fsu::create_directories(std::string(parent_text(path)))) {
    return fail("创建目录失败", fsu::error_text(ec));
  }
  if (auto ec = fsu::create_file_exclusive(path, new_note_text(relative))) {
    return fail("创建文件失败", fsu::error_text(ec));
  }
  drop_stale_link(folders, vault_path, path);
  return Json(replace_invalid_utf8(path));
}

CommandResult create_folder(const std::string& vault_path, const std::string& relative_path) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  std::string relative = normalize_relative(relative_path);
  if (relative.empty()) return Error{"分类名不能为空"};
  if (fsu::has_nul(relative)) return nul_target();
  if (relative.ends_with(".md")) return Error{"分类名不能以 .md 结尾"};
  if (!within_path_limits(relative)) return too_long("创建分类失败");
  if (auto refused = refuse_name(relative, true)) return *refused;

  std::string path = join_vault_path(vault_path, relative);
  if (!within_path_limits(path)) return too_long("创建分类失败");
  // "..", "/etc" or "/" name folders that exist, outside: refused on the path's own
  // components before an existing folder is replied (a linked category inside the vault is
  // one of its categories). "." or "a/.." name the vault itself, which is no category.
  if (same_path(path, vault_path)) return Error{"分类路径无效"};
  if (!is_within_vault(vault_path, path)) return Error{"不允许操作笔记目录外的文件"};
  if (fsu::is_directory(path)) return Json(replace_invalid_utf8(path));
  if (fsu::path_taken(path)) return Error{"路径已存在且不是文件夹"};
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, path));
  if (auto twin = folder_twin_on_way(vault_path, path)) return *twin;
  // A category spelt otherwise but the same after normalisation is the category asked for.
  if (auto twin = nfc_twin_in(std::string(parent_text(path)), last_segment(path))) {
    std::string existing = join_name(std::string(parent_text(path)), *twin);
    if (!fsu::is_directory(existing)) return Error{"路径已存在且不是文件夹"};
    return Json(replace_invalid_utf8(existing));
  }
  IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
  if (auto ec = fsu::create_directories(path)) return fail("创建分类失败", fsu::error_text(ec));
  return Json(replace_invalid_utf8(path));
}

CommandResult delete_note(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& file_path) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, file_path));
  if (!fsu::is_regular_file(file_path)) return Error{"文件不存在"};
  // Needs the note on disk to find its relative path, so it comes first.
  drop_sync_link_for_note(folders, vault_path, file_path);
  if (::unlink(file_path.c_str()) != 0) return fail("删除失败", errno_text(errno));
  return Json(nullptr);
}

CommandResult rename_note(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& file_path, const std::string& new_name) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, file_path));
  if (!fsu::is_regular_file(file_path)) return Error{"文件不存在"};
  std::string name = normalize_relative(new_name);
  if (name.empty()) return Error{"文件名不能为空"};
  if (fsu::has_nul(name)) return nul_target();
  if (!is_note_name(name)) return Error{"笔记文件必须以 .md 结尾"};
  if (!within_path_limits(name)) return too_long("重命名失败");
  if (auto refused = refuse_name(name, false)) return *refused;

  std::string relative = name;
  if (name.find('/') == std::string::npos) {
    std::string folder = folder_below_vault(vault_path, file_path);
    if (!folder.empty()) relative = folder + "/" + name;
  }
  std::string path = join_vault_path(vault_path, relative);
  if (!within_path_limits(path)) return too_long("重命名失败");
  if (same_path(path, file_path)) return Json(replace_invalid_utf8(file_path));
  if (taken_as_shown(path, file_path)) return Error{"目标文件名已存在"};
  if (auto twin = folder_twin_on_way(vault_path, path)) return *twin;
  IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
  if (auto ec = fsu::create_directories(std::string(parent_text(path)))) {
    return fail("创建目录失败", fsu::error_text(ec));
  }
  auto old_relative = note_relative_path(vault_path, file_path);
  if (auto ec = fsu::rename_no_replace(file_path, path)) {
    return fail("重命名失败", fsu::error_text(ec));
  }
  follow_link(folders, vault_path, old_relative, path);
  return Json(replace_invalid_utf8(path));
}

CommandResult move_note(const KnownFolders& folders, const std::string& vault_path,
                        const std::string& file_path, const std::string& target_folder_relative) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, file_path));
  if (!fsu::is_regular_file(file_path)) return Error{"只能移动笔记文件"};
  std::string_view name = last_segment(file_path);
  if (name.empty() || !is_valid_utf8(name)) return Error{"文件名无效"};

  const std::string target_relative = normalize_relative(target_folder_relative);
  std::string target = folder_in_vault(vault_path, target_relative);
  if (!is_usable_path(target) || !fsu::is_directory(target)) return Error{"目标分类不存在"};
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, target));
  if (auto skipped = skipped_folder_in(target_relative, true); !skipped.empty()) {
    return skipped_category(skipped);
  }
  std::string path = join_name(target, name);
  if (!within_path_limits(path)) return too_long("移动失败");
  if (same_path(path, file_path)) return Json(replace_invalid_utf8(file_path));
  if (taken_as_shown(path)) return Error{"目标位置已存在同名文件"};

  auto old_relative = note_relative_path(vault_path, file_path);
  if (auto ec = fsu::rename_no_replace(file_path, path)) {
    return fail("移动失败", fsu::error_text(ec));
  }
  follow_link(folders, vault_path, old_relative, path);
  return Json(replace_invalid_utf8(path));
}

CommandResult move_folder(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& folder_relative,
                          const std::string& target_parent_relative) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  std::string relative = normalize_relative(folder_relative);
  if (relative.empty()) return Error{"分类路径无效"};
  if (!within_path_limits(relative)) return Error{"分类不存在"};
  std::string folder = join_vault_path(vault_path, relative);
  if (!is_usable_path(folder) || !fsu::is_directory(folder)) return Error{"分类不存在"};
  // "." or "a/.." name the vault itself, which is no category.
  if (same_path(folder, vault_path)) return Error{"分类路径无效"};
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, folder));

  std::string parent_relative = normalize_relative(target_parent_relative);
  std::string parent = folder_in_vault(vault_path, parent_relative);
  if (!is_usable_path(parent) || !fsu::is_directory(parent)) return Error{"目标分类不存在"};
  IKF_RETURN_IF_ERROR(guard_existing_vault_target(vault_path, parent));
  std::string_view name = last_segment(folder);
  if (name.empty() || !is_valid_utf8(name)) return Error{"分类名无效"};
  if (auto skipped = skipped_folder_in(parent_relative, true); !skipped.empty()) {
    return skipped_category(skipped);
  }

  std::string path = join_name(parent, name);
  if (!within_path_limits(path)) return too_long("移动分类失败");
  if (same_path(path, folder)) return Json(replace_invalid_utf8(folder));
  // Compared on resolved components, so "b/" or "./b" cannot slip past the test.
  const std::string moved_text = join_vault_path("", relative);
  const std::string landing_text = join_vault_path("", join_name(parent_relative, name));
  auto moved = path_components(moved_text);
  auto landing = path_components(landing_text);
  if (landing.size() >= moved.size() && std::equal(moved.begin(), moved.end(), landing.begin())) {
    return Error{"不能将分类移动到自身或其子目录内"};
  }
  if (taken_as_shown(path)) return Error{"目标位置已存在同名分类"};

  auto old_relative = note_relative_path(vault_path, folder);
  if (auto ec = fsu::rename_no_replace(folder, path)) {
    return fail("移动分类失败", fsu::error_text(ec));
  }
  auto new_relative = note_relative_path(vault_path, path);
  if (old_relative && new_relative)
    rekey_sync_folder(folders, vault_path, *old_relative, *new_relative);
  return Json(replace_invalid_utf8(path));
}

CommandResult ensure_inbox(const KnownFolders& folders, const std::string& vault_path) {
  if (!is_usable_path(vault_path)) return nul_vault(vault_path);
  std::string path = join_name(vault_path, kInboxName);
  if (fsu::path_taken(path)) return Json(replace_invalid_utf8(path));
  IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
  if (auto ec = fsu::create_file_exclusive(path, kInboxText)) {
    return fail("创建收件箱失败", fsu::error_text(ec));
  }
  drop_stale_link(folders, vault_path, path);
  return Json(replace_invalid_utf8(path));
}

}  // namespace inkforge::vault

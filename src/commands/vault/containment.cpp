/*
 * Decides whether a path lies inside the vault folder, and turns note paths into vault-relative
 * ones. The vault is always canonicalised first through canonical_vault_dir. Containment is then a
 * prefix test on components, done on text alone, so a path is canonicalised or lexically resolved
 * before it is tested. guard applies the rule to targets: an existing one is canonicalised and
 * checked. A missing one has its parent checked lexically and through its deepest existing folder
 * before any folder is made, and again through its real parent afterwards.
 */
#include "containment.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "fs/fs_util.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

constexpr std::string_view kOutside = "不允许操作笔记目录外的文件";

// Two characters: an ASCII letter followed by a colon, such as "D:".
bool is_drive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

bool same_component(std::string_view a, std::string_view b, bool first) {
  // Only the first component may be a drive. Setting the ASCII lowercase bit compares the letter
  // without case, so "D:" matches "d:"; all other components must match exactly.
  if (first && is_drive(a) && is_drive(b)) return (a[0] | 0x20) == (b[0] | 0x20);
  return a == b;
}

// "." dropped, each ".." removing the component before it.
std::string resolve_lexically(std::string_view path) {
  // Works on text only, with no file access. A ".." at the root is dropped: "/a/../../b" keeps
  // [a], pops it, ignores the second "..", then gives "/b"; an empty result becomes "/".
  std::vector<std::string_view> kept;
  for (std::string_view part : path_components(path)) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(part);
    }
  }
  std::string out;
  for (std::string_view part : kept) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// The deepest existing folder on an absolute, lexically resolved path.
std::string deepest_existing_folder(const std::string& resolved) {
  std::string probe = resolved;
  // Cuts one trailing component per step. For a top-level name the slash sits at index 0, so the
  // loop stops at "/" instead of an empty string: "/x/y" with neither existing becomes "/x", then
  // "/".
  while (probe.size() > 1 && !fsu::is_directory(probe)) {
    auto slash = probe.rfind('/');
    probe.erase(slash == 0 ? 1 : slash);
  }
  return probe;
}

enum class MissingTarget { CreateParents, MustExist };

Result<std::string> guard(const std::string& vault_path, const std::string& target,
                          MissingTarget mode) {
  IKF_ASSIGN_OR_RETURN(std::string vault, canonical_vault_dir(vault_path));
  if (!is_usable_path(target)) return Error{"目标路径无效"};
  if (!target.starts_with('/')) return Error{"目标路径必须是绝对路径"};

  // Looked at without following a final link: a dangling link is something, and its
  // canonical form cannot be determined, so it is refused below.
  if (fsu::path_taken(target)) {
    auto resolved = fsu::canonical(target);
    if (!resolved) return fail("路径无效", resolved.error());
    // The canonical form resolves every link, so a link inside the vault that points outside is
    // refused here.
    if (!is_within_vault(vault, *resolved)) return Error{std::string(kOutside)};
    return std::move(resolved).value();
  }

  // An absolute path always has a parent; "/x" has "/".
  std::string_view parent_view = parent_text(target);
  std::string parent = parent_view.empty() ? std::string(1, '/') : std::string(parent_view);
  // Checked before anything is created, so a refused target leaves no folder behind.
  std::string lexical = resolve_lexically(parent);
  // The lexical form catches ".." climbing out. The canonical deepest folder catches an existing
  // folder link on the way that leads outside.
  auto deepest = fsu::canonical(deepest_existing_folder(lexical));
  if (!deepest) return fail("路径无效", deepest.error());
  if (!is_within_vault(vault, lexical) || !is_within_vault(vault, *deepest)) {
    return Error{std::string(kOutside)};
  }

  if (mode == MissingTarget::CreateParents) {
    if (auto ec = fsu::create_directories(parent)) return fail("创建目录失败", fsu::error_text(ec));
  }
  // The parent is resolved again after creation, or when it already exists, so the folders
  // actually in place are checked too.
  if (mode == MissingTarget::CreateParents || fsu::path_taken(parent)) {
    auto resolved_parent = fsu::canonical(parent);
    if (!resolved_parent) return fail("路径无效", resolved_parent.error());
    if (!is_within_vault(vault, *resolved_parent)) return Error{std::string(kOutside)};
  }
  // A missing target is returned as given, not canonical, once its own text also passes the prefix
  // test.
  if (!is_within_vault(vault, target)) return Error{std::string(kOutside)};
  return target;
}

}  // namespace

std::string strip_verbatim_prefix(std::string_view path) {
  // Only these two prefixes are removed: "\\?\UNC\" keeps its "UNC\", and other "\\.\" paths are
  // left whole.
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  if (path.size() > 7 && path.starts_with("\\\\.\\UNC\\")) return std::string(path.substr(8));
  return std::string(path);
}

bool is_within_vault(std::string_view vault, std::string_view path) {
  std::string v = strip_verbatim_prefix(vault);
  std::string p = strip_verbatim_prefix(path);
  // An absolute path and a relative path never contain each other.
  if (v.starts_with('/') != p.starts_with('/')) return false;
  auto vault_parts = path_components(v);
  auto path_parts = path_components(p);
  // A path with fewer components than the vault cannot be inside it; equal length means the vault
  // itself.
  if (vault_parts.size() > path_parts.size()) return false;
  for (std::size_t i = 0; i < vault_parts.size(); ++i) {
    if (!same_component(vault_parts[i], path_parts[i], i == 0)) return false;
  }
  return true;
}

Result<std::string> canonical_vault_dir(const std::string& vault_path) {
  if (!is_usable_path(vault_path) || !fsu::is_directory(vault_path)) {
    return fail("笔记目录不存在", vault_path);
  }
  auto resolved = fsu::canonical(vault_path);
  if (!resolved) return fail("笔记目录无效", resolved.error());
  return resolved;
}

Result<std::string> note_relative_path(const std::string& vault_path,
                                       const std::string& note_path) {
  IKF_ASSIGN_OR_RETURN(std::string vault, canonical_vault_dir(vault_path));
  auto note = fsu::canonical(note_path);
  if (!note) return fail("笔记路径无效", note.error());
  if (!is_within_vault(vault, *note)) return Error{"笔记不在当前笔记库内"};
  auto parts = path_components(*note);
  std::string relative;
  // The components past the vault's count form the relative path; if none are left, the note is
  // the vault folder and is refused.
  for (std::size_t i = path_components(vault).size(); i < parts.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative += parts[i];
  }
  if (relative.empty()) return Error{"笔记不在当前笔记库内"};
  return relative;
}

Result<std::string> note_relative_path_as_listed(const std::string& vault_path,
                                                 const std::string& note_path) {
  auto canonical = note_relative_path(vault_path, note_path);
  // Falls back only when the canonical note lies outside the vault; every other error is returned
  // unchanged.
  if (canonical || canonical.error() != "笔记不在当前笔记库内") return canonical;
  if (vault_path.starts_with('/') != note_path.starts_with('/')) return canonical;
  auto vault_parts = path_components(vault_path);
  auto note_parts = path_components(note_path);
  // The given paths must match component for component, with the note at least one level deeper.
  if (note_parts.size() <= vault_parts.size() ||
      !std::equal(vault_parts.begin(), vault_parts.end(), note_parts.begin())) {
    return canonical;
  }
  std::string relative;
  for (std::size_t i = vault_parts.size(); i < note_parts.size(); ++i) {
    // A ".." below the vault could climb out in the given form, so the canonical refusal stands.
    if (note_parts[i] == "..") return canonical;
    if (!relative.empty()) relative += '/';
    relative += note_parts[i];
  }
  return relative;
}

Result<std::string> guard_vault_target(const std::string& vault_path, const std::string& target) {
  return guard(vault_path, target, MissingTarget::CreateParents);
}

Result<std::string> guard_existing_vault_target(const std::string& vault_path,
                                                const std::string& target) {
  return guard(vault_path, target, MissingTarget::MustExist);
}

}  // namespace inkforge::vault

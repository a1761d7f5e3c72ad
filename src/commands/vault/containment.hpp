#pragma once

// The vault folder's canonical form and the containment rule that every vault command runs
// before it creates, changes or removes anything inside the vault.

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace inkforge::vault {

// Drops a leading "\\?\" (or "\\.\UNC\") so both sides of a comparison look alike.
std::string strip_verbatim_prefix(std::string_view path);

// True when every component of `vault` (a canonical folder) starts `path`, compared
// component by component after the prefix is stripped; "/" separates, "." and repeated
// separators are ignored, ".." is an ordinary component. A path is within itself.
bool is_within_vault(std::string_view vault, std::string_view path);

// "笔记目录不存在: {vaultPath}" when it is not a folder (following links),
// "笔记目录无效: {}" when it cannot be canonicalised; else the canonical folder.
Result<std::string> canonical_vault_dir(const std::string& vault_path);

// The note's vault-relative path with "/" separators, from both canonical forms.
// Errors: those of `canonical_vault_dir`, "笔记路径无效: {}", "笔记不在当前笔记库内".
Result<std::string> note_relative_path(const std::string& vault_path, const std::string& note_path);

// The same for the external-sync write-back, which also places a note the listing reached
// through a folder link ("V/linked/n.md" with "linked" leading outside): when the canonical
// note lies outside the vault but the note path as given lies below the vault path as given
// (component by component, no ".." on the way), the relative path is taken from the given
// forms. Errors as for `note_relative_path`.
Result<std::string> note_relative_path_as_listed(const std::string& vault_path,
                                                 const std::string& note_path);

// The containment rule for a target that may not exist yet. An existing target (tested
// without following a final link) comes back canonical; a missing one comes back as
// received, after its parent folders were created. Errors: those of `canonical_vault_dir`,
// "目标路径必须是绝对路径", "路径无效: {}", "不允许操作笔记目录外的文件", "目标路径无效",
// "创建目录失败: {}". A dangling link, or a target whose canonical form cannot be
// determined, is refused.
Result<std::string> guard_vault_target(const std::string& vault_path, const std::string& target);

// The same rule for a target that must already exist (what is deleted, renamed or moved, and
// the folder a move goes into): it never creates a folder. A missing target that passes
// the rule comes back as received; the caller then reports it as missing.
Result<std::string> guard_existing_vault_target(const std::string& vault_path,
                                                const std::string& target);

}  // namespace inkforge::vault

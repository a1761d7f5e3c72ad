#include "note_checks.hpp"

#include <algorithm>
#include <vector>

#include "containment.hpp"
#include "fs/fs_util.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

constexpr std::string_view kNotInVault = "笔记不在当前笔记库内";

// Below the vault as given, component by component, with no ".." on the way.
bool listed_below(const std::string& vault_path, std::string_view path) {
  if (!path.starts_with('/') || !vault_path.starts_with('/')) return false;
  auto vault_parts = path_components(vault_path);
  auto parts = path_components(path);
  if (parts.size() <= vault_parts.size() ||
      !std::equal(vault_parts.begin(), vault_parts.end(), parts.begin())) {
    return false;
  }
  return std::none_of(parts.begin() + static_cast<std::ptrdiff_t>(vault_parts.size()), parts.end(),
                      [](std::string_view part) { return part == ".."; });
}

}  // namespace

Result<void> check_note_in_vault(const std::string& vault_path, const std::string& path) {
  if (!is_usable_path(vault_path) || !fsu::is_directory(vault_path)) return {};
  if (listed_below(vault_path, path)) return {};
  if (!path.starts_with('/') || !is_usable_path(path)) return Error{std::string(kNotInVault)};
  IKF_ASSIGN_OR_RETURN(std::string vault, canonical_vault_dir(vault_path));
  // The deepest part of the path that is there, as the system resolves it ("a/link/.."
  // included); what follows it is made below it, so it must not climb out again.
  std::string probe = path;
  while (probe.size() > 1 && !fsu::path_taken(probe)) {
    std::size_t slash = probe.rfind('/');
    if (std::string_view(probe).substr(slash + 1) == "..") return Error{std::string(kNotInVault)};
    probe.erase(slash == 0 ? 1 : slash);
  }
  auto resolved = fsu::canonical(probe);
  if (!resolved || !is_within_vault(vault, *resolved)) return Error{std::string(kNotInVault)};
  return {};
}

Result<void> check_copy_label(std::string_view label) {
  if (label.find_first_of("/\\") != std::string_view::npos) {
    return Error{"副本名称不能包含 / 或 \\"};
  }
  if (has_hidden_control(label)) return Error{"文件名不能包含控制字符或文字方向控制符"};
  return {};
}

Result<void> check_read_size(std::uint64_t size, std::optional<std::uint64_t> max_bytes) {
  if (!max_bytes || size <= *max_bytes) return {};
  constexpr std::uint64_t kMiB = 1024 * 1024;
  std::uint64_t tenths = (*max_bytes * 10 + kMiB / 2) / kMiB;
  std::string megabytes = std::to_string(tenths / 10);
  if (tenths % 10 != 0) megabytes += "." + std::to_string(tenths % 10);
  return Error{"文件过大：超过 " + megabytes + " MB，无法整理。"};
}

}  // namespace inkforge::vault

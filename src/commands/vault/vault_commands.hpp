/*
 * Declares the records and the command entry points of the vault layer. AppConfig and
 * VaultOrderMap are decoded forms of call arguments, and each command returns a CommandResult.
 * Commands on notes take the KnownFolders, the vault path as received and a vault-relative path.
 * The configuration commands and ensure_default_vault take an AppHandle, and the rest take only
 * the vault path. decode_vault_order_map is how a JSON argument becomes the map that
 * save_vault_order writes.
 */
#pragma once

// The configuration, vault, order and import commands. No GUI code in this folder.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::vault {

// Unset optional fields mean "no value"; recent_files keeps entries in the order they were given.
struct AppConfig {
  std::optional<std::string> vault_path;
  std::optional<std::string> last_opened_file;
  std::vector<std::string> recent_files;
};

// Parent folder (vault-relative, "" for the root) -> ordered child names. Order of keys is
// not meaningful.
using VaultOrderMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Decoders of the record arguments; the error is the reason the argument is refused.
Result<AppConfig> decode_app_config(const Json& value);
// Refuses anything but an object whose values are all arrays of strings; the error names the first
// key that fails.
Result<VaultOrderMap> decode_vault_order_map(const Json& value);

CommandResult load_config(AppHandle& app);
CommandResult save_config(AppHandle& app, const AppConfig& config);
CommandResult list_vault_files(const std::string& vault_path);
CommandResult create_note(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& relative_path);
CommandResult create_folder(const std::string& vault_path, const std::string& relative_path);
CommandResult delete_note(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& file_path);
CommandResult move_note(const KnownFolders& folders, const std::string& vault_path,
                        const std::string& file_path, const std::string& target_folder_relative);
CommandResult move_folder(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& folder_relative,
                          const std::string& target_parent_relative);
CommandResult rename_note(const KnownFolders& folders, const std::string& vault_path,
                          const std::string& file_path, const std::string& new_name);
// Replies {} rather than an error when the order file is missing, malformed or not a regular file.
CommandResult load_vault_order(const std::string& vault_path);
// Replaces the order file whole and replies null on success.
CommandResult save_vault_order(const std::string& vault_path, const VaultOrderMap& order);
CommandResult ensure_inbox(const KnownFolders& folders, const std::string& vault_path);
// Replies with the canonical vault directory as a JSON string.
CommandResult resolve_vault_path(const std::string& vault_path);
CommandResult import_external_markdown(const KnownFolders& folders, const std::string& vault_path,
                                       const std::string& source_path);
CommandResult ensure_default_vault(AppHandle& app);

}  // namespace inkforge::vault

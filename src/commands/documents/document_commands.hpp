#pragma once

// The note file commands. No GUI code in this folder.

#include <optional>
#include <string>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::documents {

CommandResult read_file(const std::string& path);
CommandResult read_binary_file(const std::string& path);
// With a vault, an imported note's outside source receives the same text
// (`vault::save_note_in_vault`).
CommandResult write_file(const KnownFolders& folders, const std::string& path,
                         const std::string& content, const std::optional<std::string>& vault_path);

}  // namespace inkforge::documents

#pragma once

// The note file commands. No GUI code in this folder.

#include <optional>
#include <string>
#include <string_view>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::documents {

CommandResult read_file(const std::string& path);
// The bytes as base64 text.
CommandResult read_binary_file(const std::string& path);
// With a vault, an imported note's outside source receives the same text
// (`vault::save_note_in_vault`). `content` is written where it lies in the request: a large
// note is not copied on its way.
CommandResult write_file(const KnownFolders& folders, const std::string& path,
                         std::string_view content, const std::optional<std::string>& vault_path);

}  // namespace inkforge::documents

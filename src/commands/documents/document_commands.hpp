#pragma once

// The note file commands. No GUI code in this folder.

#include <optional>
#include <string>

#include "lib/command.hpp"

namespace inkforge::documents {

CommandResult read_file(const std::string& path);
CommandResult read_binary_file(const std::string& path);
CommandResult write_file(const std::string& path, const std::string& content,
                         const std::optional<std::string>& vault_path);

}  // namespace inkforge::documents

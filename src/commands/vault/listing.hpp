#pragma once

// The vault's notes and categories as the sidebar lists them.

#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace inkforge::vault {

struct VaultFileEntry {
  std::string path;      // the vault path as received, "/" and `relative`
  std::string relative;  // "/"-separated, below the vault
};

struct VaultListing {
  std::vector<VaultFileEntry> files;  // byte order of `relative`
  std::vector<std::string> folders;   // byte order
};

// One walk of the vault for both lists. Folders that are build or tool output (".*", "dist",
// "node_modules", the desktop shell's project folder) are skipped with everything below them;
// a folder link that leads back to a folder on the walk's own path is not entered again.
Result<VaultListing> collect_vault_listing(const std::string& vault_path);

Json to_json(VaultListing listing);

// Exactly "md" after the last "." that is not the name's first character.
bool has_note_extension(std::string_view file_name);

}  // namespace inkforge::vault

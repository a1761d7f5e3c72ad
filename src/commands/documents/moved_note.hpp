#pragma once

// The open note renamed or moved by another program, found again in the vault.

#include <optional>
#include <string>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::documents {

// When nothing is left at `path` and the same file (the device and inode that `version`,
// a version of `read_note` or `save_note`, names) is listed elsewhere in the vault, replies
// its path as the listing gives it ({"path": text}) and moves the note's external-sync link
// along; `hint`, where the monitor saw the note go, is looked at first. Null otherwise: no
// vault, a note still in place, a file outside the vault, in a folder the listing skips, or
// really gone.
CommandResult find_moved_note(const KnownFolders& folders, const std::string& path,
                              const std::optional<std::string>& vault_path,
                              const std::string& version, const std::optional<std::string>& hint);

}  // namespace inkforge::documents

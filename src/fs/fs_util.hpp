#pragma once

// File primitives the vault and the note commands share. Every function reports the
// system's own error (errno) as a std::error_code; an empty code means success.

#include <string>
#include <string_view>
#include <system_error>

#include "lib/result.hpp"

namespace inkforge::fsu {

// The detail shown when a path argument holds a NUL character: every file system call
// would silently cut the path short at it.
inline constexpr std::string_view kNulPathDetail = "path contains a NUL character";
bool has_nul(std::string_view path);

// Whether anything at all is at `path`, without following a final link: a dangling link
// counts as taken, so nothing new is ever created through it.
bool path_taken(const std::string& path);
// Following links.
bool exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

// Replaces the whole file with `bytes` so that a crash leaves either the old or the new
// contents. A regular file with a single link (or a missing file) is replaced through a
// temporary file in the same folder (fsync, rename), keeping its permission bits; a file
// with more than one link (a hard-linked import) is rewritten in place and fsynced so the
// other names keep seeing it. A final link is followed. Falls back to an in-place write
// when no temporary file can be made in the folder. A folder at `path` gives EISDIR.
std::error_code replace_file(const std::string& path, std::string_view bytes);

// Creates a new file holding `bytes`; fails with EEXIST when anything is at `path`,
// a dangling link included (the link is never followed).
std::error_code create_file_exclusive(const std::string& path, std::string_view bytes);

// Renames a file or folder without ever replacing what is at `to` (EEXIST). Uses
// renameat2(RENAME_NOREPLACE); where the file system lacks it, checks first.
std::error_code rename_no_replace(const std::string& from, const std::string& to);

// Creates `path` and every missing ancestor; existing folders are accepted.
std::error_code create_directories(const std::string& path);

// Reads the whole file (following links).
std::error_code read_whole_file(const std::string& path, std::string& out);

// The system's text for an error, as the messages show it.
std::string error_text(const std::error_code& code);

// realpath(3): the canonical form with every link followed; the error is the system's text
// (or the NUL detail).
Result<std::string> canonical(const std::string& path);

}  // namespace inkforge::fsu

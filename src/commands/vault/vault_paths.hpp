#pragma once

// Text rules for vault paths. On this platform "/" is the only separator: a backslash is an
// ordinary character of a file name, except in relative arguments from the page, which turn
// it into "/" when they are normalised.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/utf8.hpp"

namespace inkforge::vault {

// Removes Unicode white space at both ends (UTF-8).
std::string trim_space(std::string_view text);
// A relative path or name from an argument: trimmed, every backslash made "/". Nothing else
// changes ("." and ".." and repeated "/" stay).
std::string normalize_relative(std::string_view text);

// Joins a vault-relative path onto the vault path as received: split at "/", "." and empty
// components dropped, each ".." removing the component before it (which may climb out of
// the vault; the containment rule then refuses the result). A relative path starting with
// "/" stands for itself. The empty relative path gives the vault path unchanged.
std::string join_vault_path(const std::string& vault_path, std::string_view relative);
// Shorter than PATH_MAX, and no name longer than NAME_MAX: what the system can take at all.
// Commands refuse anything longer before they touch the disk, so a huge argument costs no
// more than reading it.
bool within_path_limits(std::string_view path);
// Within the limits and without a NUL (which every call would cut the path short at).
bool is_usable_path(std::string_view path);
// The system's own words for a path past the limits.
std::string path_too_long_detail();
// Appends one file name (taken verbatim, never split) to a folder path.
std::string join_name(const std::string& folder, std::string_view name);

// The components of a path split at "/" only, without empty and "." components.
std::vector<std::string_view> path_components(std::string_view path);
// Two paths that name the same place component by component (no ".." resolving).
bool same_path(std::string_view a, std::string_view b);

// The last "/"-segment, and everything before the last "/" ("" when there is none).
std::string_view last_segment(std::string_view path);
std::string_view parent_text(std::string_view path);

// A note name: the last "/"-segment ends with ".md" (lower case).
bool is_note_name(std::string_view normalized);

// C0 and C1 controls (DEL included), the line and paragraph separators, and every default-
// ignorable character: the bidirectional controls (marks, embeddings, overrides, isolates),
// zero-width characters, the soft hyphen, variation selectors, tags and U+FEFF. In a name
// they break lines in the tree and the dialogs, show the rest of the name in reverse
// ("abc\u202eDM.exe.md") or reordered, or make two names that look the same.
bool is_hidden_control(char32_t c);
bool has_hidden_control(std::string_view utf8);
// The text with every such character removed; bytes that are not UTF-8 are kept.
std::string without_hidden_controls(std::string_view utf8);

// Another entry of `folder` whose name is `name` after Unicode normalisation (NFC) but is
// spelt otherwise: the two would look the same in the tree. None when `folder` cannot be read.
std::optional<std::string> nfc_twin_in(const std::string& folder, std::string_view name);

// A folder name the listing skips with everything below it: one starting with ".", "dist",
// "node_modules", and the desktop shell's project folder. Only valid, non-empty text counts.
bool is_skipped_folder_name(std::string_view name);
// The first folder of a vault-relative path (resolved as `join_vault_path` resolves it) that
// the listing skips, or "" when there is none. With `last_is_folder` false the last component
// is a file name and not looked at.
std::string skipped_folder_in(std::string_view relative, bool last_is_folder);

// The detail of a read whose bytes are not UTF-8 text.
inline constexpr std::string_view kInvalidUtf8Detail = "stream did not contain valid UTF-8";
using inkforge::is_valid_utf8;

// What moving the category `old_folder` to `new_folder` does to a relative note path kept in
// a record: one below the old folder is renamed in place; one already below the new folder
// is stale, since nothing was there before the move.
class FolderMove {
 public:
  enum Effect { Untouched, Moved, Stale };
  FolderMove(const std::string& old_folder, const std::string& new_folder)
      : old_prefix_(old_folder + "/"), new_prefix_(new_folder + "/") {}
  Effect apply(std::string& relative) const;

 private:
  std::string old_prefix_;
  std::string new_prefix_;
};

}  // namespace inkforge::vault

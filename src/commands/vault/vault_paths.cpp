/*
 * Text rules for vault paths, plus one directory scan. Names are split at "/" only and joined onto
 * the vault path, with "." and ".." resolved on the text alone. They are checked against PATH_MAX
 * and NAME_MAX and screened for hidden characters decoded with utf8_sequence_at. path_components
 * feeds both same_path and join_vault_path, and skipped_folder_in reuses the join, so all three
 * share one resolution rule. FolderMove rewrites stored relative paths by prefix after a folder
 * moves.
 */
#include "vault_paths.hpp"

#include <dirent.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "lib/utf8.hpp"

namespace inkforge::vault {
std::string trim_space(std::string_view text) { return std::string(trim_white_space(text)); }

std::string normalize_relative(std::string_view text) {
  std::string out = trim_space(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  // The loop runs while i <= size, so a trailing "/" yields one more, empty, part, which is
  // dropped. For example, "a//./b/" visits "a", "", ".", "b" and "", and keeps only a and b.
  while (i <= path.size()) {
    std::size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(i, next - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = next + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) {
  // An absolute and a relative path never match, even with equal components, and ".." is compared
  // as text, so "a/../b" differs from "b".
  return a.starts_with('/') == b.starts_with('/') && path_components(a) == path_components(b);
}

std::string join_vault_path(const std::string& vault_path, std::string_view relative) {
  // Built in place: each component is appended once and a ".." only shortens the end, so
  // the cost stays linear in the length of the path.
  std::string out = relative.starts_with('/') ? std::string("/") : vault_path;
  while (out.size() > 1 && out.ends_with('/')) out.pop_back();
  out.reserve(out.size() + relative.size() + 1);
  for (std::string_view part : path_components(relative)) {
    if (part != "..") {
      // No separator follows an empty or root result, so "/" plus "a" gives "/a", not "//a".
      if (!out.empty() && !out.ends_with('/')) out += '/';
      out += part;
      continue;
    }
    // A ".." cuts back to the last "/", but never below index 1, so the root survives. For "/a"
    // with "../../x", the first ".." leaves "/", the second finds the slash at 0 and leaves "/"
    // again, and "x" gives "/x". Text with no slash is cleared.
    auto slash = out.find_last_of('/');
    if (slash == std::string::npos) {
      out.clear();
    } else {
      out.erase(std::max<std::size_t>(slash, 1));
    }
  }
  return out;
}

bool is_usable_path(std::string_view path) {
  return path.find('\0') == std::string_view::npos && within_path_limits(path);
}

std::string path_too_long_detail() { return std::strerror(ENAMETOOLONG); }

bool within_path_limits(std::string_view path) {
  // PATH_MAX counts the terminating NUL, so the path must be strictly shorter.
  if (path.size() >= PATH_MAX) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    // slash - start is the length of one component, so a single name over NAME_MAX bytes fails
    // even when the whole path is short.
    if (slash - start > NAME_MAX) return false;
    start = slash + 1;
  }
  return true;
}

std::string join_name(const std::string& folder, std::string_view name) {
  std::string out = folder;
  // An empty folder gives the bare name, and a folder that already ends in "/" gets no second one.
  if (!out.empty() && !out.ends_with('/')) out += '/';
  out += name;
  return out;
}

std::string_view last_segment(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parent_text(std::string_view path) {
  auto slash = path.rfind('/');
  // "/a" also gives "", the same as a bare name with no "/".
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool is_note_name(std::string_view normalized) { return last_segment(normalized).ends_with(".md"); }

bool is_hidden_control(char32_t c) {
  // Controls, the line and paragraph separators, and the Default_Ignorable_Code_Point
  // property (every bidirectional control among them).
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || c == 0x34f || c == 0x61c ||
         c == 0x115f || c == 0x1160 || c == 0x17b4 || c == 0x17b5 || (c >= 0x180b && c <= 0x180f) ||
         (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2060 && c <= 0x206f) || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) ||
         c == 0xfeff || c == 0xffa0 || (c >= 0xfff0 && c <= 0xfff8) ||
         (c >= 0x1bca0 && c <= 0x1bca3) || (c >= 0x1d173 && c <= 0x1d17a) ||
         (c >= 0xe0000 && c <= 0xe0fff);
}

bool has_hidden_control(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    Utf8Sequence seq = utf8_sequence_at(utf8, i);
    // An invalid sequence is stepped over by its length and never counts as a control.
    if (seq.valid && is_hidden_control(seq.code_point)) return true;
    i += seq.length;
  }
  return false;
}

std::string without_hidden_controls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    Utf8Sequence seq = utf8_sequence_at(utf8, i);
    // Bytes that do not decode are copied through unchanged, so the output is only as valid as the
    // input.
    if (!seq.valid || !is_hidden_control(seq.code_point)) out.append(utf8.substr(i, seq.length));
    i += seq.length;
  }
  return out;
}

// Returns the first other entry, in readdir order, whose NFC form equals the NFC form of name. The
// exact name is skipped, so a file is never its own twin.
std::optional<std::string> nfc_twin_in(const std::string& folder, std::string_view name) {
  const std::string wanted = to_nfc(name);
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened reports no twin rather than an error.
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> twin;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == ".." || entry_name == name) continue;
    if (to_nfc(entry_name) == wanted) {
      twin = std::string(entry_name);
      break;
    }
  }
  ::closedir(dir);
  return twin;
}

bool is_skipped_folder_name(std::string_view name) {
  // An empty name or one that is not valid UTF-8 never counts as skipped.
  if (name.empty() || !is_valid_utf8(name)) return false;
  return name.front() == '.' || name == "dist" || name == "node_modules" || name == "gtk_shell";
}

std::string skipped_folder_in(std::string_view relative, bool last_is_folder) {
  // Joining onto an empty vault path keeps the result relative. A ".." then clears everything
  // before it, so "a/../.git/x.md" with last_is_folder false checks only ".git" and returns it.
  const std::string resolved = join_vault_path("", relative);
  auto parts = path_components(resolved);
  if (!last_is_folder && !parts.empty()) parts.pop_back();
  for (std::string_view part : parts) {
    if (is_skipped_folder_name(part)) return std::string(part);
  }
  return {};
}

FolderMove::Effect FolderMove::apply(std::string& relative) const {
  // Both prefixes end in "/", so a sibling such as "ab/n.md" is untouched when "a" moves. With old
  // "a" and new "b", "a/n.md" becomes "b/n.md" (Moved), and an existing "b/n.md" is Stale.
  if (relative.starts_with(old_prefix_)) {
    relative = new_prefix_ + relative.substr(old_prefix_.size());
    return Moved;
  }
  return relative.starts_with(new_prefix_) ? Stale : Untouched;
}

}  // namespace inkforge::vault

#pragma once

// The version of a note file as the page holds it: the file's status (device, inode, size,
// modification and change times), a hash of its bytes and when the version was taken. The
// status alone answers most checks without a read; the bytes are compared where it cannot be
// trusted (see `match_version`).

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace inkforge::documents {

// How far a file system's timestamps may lag a change: FAT's are two seconds apart, those of
// ext4 with small inodes one.
inline constexpr std::chrono::seconds kTimestampGranularity{2};

struct NoteVersion {
  std::string status;
  std::string hash;
  struct timespec changed {};  // the file's change time
  struct timespec taken {};    // when the version was taken
  std::string text() const;
};

// The status part: device, inode, size, modification and change times.
std::string status_text(const struct stat& st);
// The version of `bytes`, held by the file `st` describes; taken now.
NoteVersion version_of(const struct stat& st, std::string_view bytes);
std::optional<NoteVersion> parse_version(std::string_view text);

enum class Match { Same, Changed, Missing };
struct Matched {
  Match match = Match::Missing;
  std::string version;  // the file's version now (Same, Changed)
};

// Whether the regular file at `path` (a final link followed) holds the text `known` names.
// The same status is the same text unless the file changed within the timestamps' granularity
// of the version's taking ("racily clean"); then, and when the status differs, the bytes
// decide: the same bytes are the same text, with a version of the file as it is now.
Matched match_version(const std::string& path, const NoteVersion& known);

}  // namespace inkforge::documents

/*
 * Builds, parses and checks the version strings the page holds for a note: the file's status text,
 * a hash of its bytes and the moment the version was taken, joined by colons. match_version trusts
 * an equal status alone unless the version was taken too soon after the file's change time.
 * Otherwise it reads and hashes the bytes and replies a fresh version either way.
 */
#include "note_version.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "fs/fs_util.hpp"
#include "lib/content_hash.hpp"

namespace inkforge::documents {
namespace {

// Nanoseconds are written unpadded and parse_time reads them back as an integer, so 5 s and 7 ns
// is "5.7", not five point seven seconds.
std::string time_text(const struct timespec& t) {
  return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

std::optional<struct timespec> parse_time(std::string_view text) {
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string sec(text.substr(0, dot)), nsec(text.substr(dot + 1));
  char* end = nullptr;
  struct timespec t {};
  t.tv_sec = std::strtoll(sec.c_str(), &end, 10);
  if (sec.empty() || *end != '\0') return std::nullopt;
  t.tv_nsec = std::strtol(nsec.c_str(), &end, 10);
  if (nsec.empty() || *end != '\0') return std::nullopt;
  return t;
}

struct timespec now() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// Whether a change within the timestamps' granularity before the version was taken could
// have left the status as it was.
bool racily_clean(const NoteVersion& known) {
  const auto granularity = static_cast<time_t>(kTimestampGranularity.count());
  // Racy when taken is no later than changed plus the granularity. For example, changed 100 s
  // 500000000 ns and taken 102 s 300000000 ns fall into the equal-seconds branch, and 300000000 <=
  // 500000000 gives true; taken at 103 s gives false.
  if (known.taken.tv_sec != known.changed.tv_sec + granularity)
    return known.taken.tv_sec < known.changed.tv_sec + granularity;
  return known.taken.tv_nsec <= known.changed.tv_nsec;
}

}  // namespace

std::string NoteVersion::text() const { return status + ":" + hash + ":" + time_text(taken); }

std::string status_text(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + time_text(st.st_mtim) + ":" + time_text(st.st_ctim);
}

NoteVersion version_of(const struct stat& st, std::string_view bytes) {
  return NoteVersion{status_text(st), content_hash_text(bytes), st.st_ctim, now()};
}

std::optional<NoteVersion> parse_version(std::string_view text) {
  // device:inode:size:mtime:ctime:hash:taken
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // Five status fields, the hash and the taken time make seven parts, and the hash must be 16
  // characters. The modification time is only checked for form.
  if (parts.size() != 7 || parts[5].size() != 16) return std::nullopt;
  auto changed = parse_time(parts[4]);
  auto taken = parse_time(parts[6]);
  if (!changed || !taken || !parse_time(parts[3])) return std::nullopt;
  NoteVersion version;
  // The status is everything before the colon that precedes the hash; changed comes from its
  // change-time field.
  version.status = std::string(text.substr(0, parts[5].data() - text.data() - 1));
  version.hash = std::string(parts[5]);
  version.changed = *changed;
  version.taken = *taken;
  return version;
}

Matched match_version(const std::string& path, const NoteVersion& known) {
  struct stat st;
  if (fsu::has_nul(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (status_text(st) == known.status && !racily_clean(known)) {
    return {Match::Same, known.text()};
  }
  std::string bytes;
  // A failed read or a path no longer regular gives Missing. After a read, even Same replies a
  // version taken now, so later checks can again be answered by status alone.
  if (fsu::read_whole_file(path, bytes, &st) || !S_ISREG(st.st_mode)) return {};
  NoteVersion current = version_of(st, bytes);
  return {current.hash == known.hash ? Match::Same : Match::Changed, current.text()};
}

}  // namespace inkforge::documents

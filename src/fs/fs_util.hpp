#pragma once

// File primitives the vault and the note commands share. Every function reports the
// system's own error (errno) as a std::error_code; an empty code means success.

#include <sys/stat.h>

#include <chrono>
#include <functional>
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
// contents: through a temporary file in the same folder (fsync, rename), keeping the
// permission bits. A file with more than one link is never truncated: this name gets the
// new file and the other names keep the old one. A final link is followed. Only a file
// with a single link falls back to an in-place write, and only when the folder refuses a
// temporary name (EACCES, EPERM, EROFS, or a name too long to extend); that write reserves
// the new length before it changes a byte, so a full disk leaves the old text whole. Any
// other failure to make the temporary file (ENOSPC, EDQUOT, EMFILE, ...) is the result. A
// folder at `path` gives EISDIR.
std::error_code replace_file(const std::string& path, std::string_view bytes);

// `replace_file` in its two steps: the new file written beside the file `path` leads to and
// synced, then put in place. Where the folder refuses new names, the first step writes in
// place (as `replace_file` does) and the second only tidies. A staged file never put in
// place is removed with its holder.
struct StagedFile {
  std::string target;  // the file the path leads to (a final link followed)
  std::string temp;    // the new file beside it, until it is in place
  bool in_place = false;
  bool existed = false;    // something was at the target when the file was staged
  struct stat written {};  // the new file, as the descriptor it was written through saw it
  bool tidy = true;        // a regular file's folder, swept of stale temporaries once in place
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();
};
std::error_code stage_file(const std::string& path, std::string_view bytes, StagedFile& out);
std::error_code place_file(StagedFile& staged);

// Asked where the file system cannot exchange two names, just before a plain rename: whether
// what is at the path is still what the caller knew. No gives ECANCELED, nothing replaced.
using StillKnown = std::function<bool()>;
// Puts the staged file in place by exchanging it with what is there (renameat2 with
// RENAME_EXCHANGE): the file it replaced is then kept under the temporary name given in
// `displaced`, for the caller to look at and remove or keep; empty when nothing was there or
// no exchange was made.
std::error_code place_file(StagedFile& staged, const StillKnown& still_known,
                           std::string& displaced);

// How old a temporary file of ours must be before a save removes it as left over.
inline constexpr std::chrono::minutes kTemporaryStaleAfter{5};

// Removes the temporary files a save of `path` makes (".NAME.tmp-" and 16 hex digits) that
// an interrupted save left beside it, once they are older than kTemporaryStaleAfter; other
// names, links and folders are never touched. Every successful replace above calls it; a
// folder is listed for a name at most once per kTemporaryStaleAfter.
void sweep_stale_temporaries(const std::string& path);

struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId&) const = default;
};

// What is at `path` without following a final link: its identity, whether it is a regular
// file, and its permission bits. ENOENT when nothing is there.
struct NameStatus {
  FileId id;
  bool regular = false;
  unsigned mode = 0;
  unsigned long links = 0;
};
std::error_code status_of_name(const std::string& path, NameStatus& out);

// Puts a new file holding `bytes` at `path`, staged beside it (fsync) and renamed into
// place, then fsyncs the folder; whatever is at `path` is replaced as a name, never written
// into or followed. `old` is what was there (its permission bits are kept); without it the
// rename never replaces anything that appeared meanwhile (EEXIST). Nothing changes on
// failure.
std::error_code replace_name(const std::string& path, std::string_view bytes,
                             const NameStatus* old);
// As above, with `old` put aside by an exchange of names and left under the temporary name
// given in `displaced` (empty when nothing was replaced), for the caller to look at.
std::error_code replace_name(const std::string& path, std::string_view bytes, const NameStatus* old,
                             std::string& displaced);

// One file under two names, `first` and `second` (a note hard-linked to its outside
// source), given `bytes`: the new file is staged beside `first` and given a second,
// temporary name beside `second` before anything is replaced; `before_replacing` is told its
// identity; then it is renamed over `first`, then over `second`, and both folders are
// fsynced. At every instant each path holds the whole old or the whole new text, and
// afterwards both name the new file. A missing `first` is created, never over something
// that appeared meanwhile. `failed_at_second` tells which name a failure belongs to; a
// failure before the first rename changes nothing.
struct PairResult {
  std::error_code error;
  bool failed_at_second = false;
};
PairResult replace_linked_pair(const std::string& first, const NameStatus* first_old,
                               const std::string& second, std::string_view bytes,
                               const std::function<void(const FileId&)>& before_replacing);

// `replace_linked_pair` in its two steps: the new file staged with both its temporary names
// (`id` is its identity), then renamed over `first` and over `second`. The temporary names
// left are removed with the holder.
struct StagedPair {
  std::string first, second;
  std::string first_temp, second_temp;
  bool first_existed = false;
  FileId id;
  struct stat written {};
  StagedPair() = default;
  StagedPair(const StagedPair&) = delete;
  StagedPair& operator=(const StagedPair&) = delete;
  ~StagedPair();
};
PairResult stage_linked_pair(const std::string& first, const NameStatus* first_old,
                             const std::string& second, std::string_view bytes, StagedPair& out);
PairResult place_linked_pair(StagedPair& staged);
// As above, by exchanges: the files the two names held are left under the temporary names
// given (empty where nothing was replaced), for the caller to remove or keep.
PairResult place_linked_pair(StagedPair& staged, std::string& first_displaced,
                             std::string& second_displaced);

// Creates a new file holding `bytes`; fails with EEXIST when anything is at `path`,
// a dangling link included (the link is never followed).
std::error_code create_file_exclusive(const std::string& path, std::string_view bytes);

// Renames a file or folder without ever replacing what is at `to` (EEXIST). Uses
// renameat2(RENAME_NOREPLACE); where the file system lacks it, checks first.
std::error_code rename_no_replace(const std::string& from, const std::string& to);

// Creates `path` and every missing ancestor; existing folders are accepted.
std::error_code create_directories(const std::string& path);

// Reads the whole file (following links). `st`, when given, receives the status of the file
// read, taken through the same descriptor before the first byte.
std::error_code read_whole_file(const std::string& path, std::string& out,
                                struct stat* st = nullptr);

// The system's text for an error, as the messages show it.
std::string error_text(const std::error_code& code);

// realpath(3): the canonical form with every link followed; the error is the system's text
// (or the NUL detail).
Result<std::string> canonical(const std::string& path);

}  // namespace inkforge::fsu

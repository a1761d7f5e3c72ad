#include "fs_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <unordered_map>

namespace inkforge::fsu {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // close(2) can report a deferred write error; it counts.
  std::error_code close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code nul_error() { return std::make_error_code(std::errc::invalid_argument); }

std::error_code pwrite_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  off_t at = 0;
  while (left > 0) {
    ssize_t n = ::pwrite(fd, data, left, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += n;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// Rewrites the file the path leads to (links followed), then fsyncs. The old text is never
// cut short first: room for the new length is reserved, the new bytes go over the old ones,
// and only then is the file cut to its new length, so a full disk fails before any old byte
// has changed.
std::error_code write_in_place(const std::string& path, std::string_view bytes,
                               struct stat* written = nullptr) {
  struct stat st;
  // A file this write creates under its own name is removed again when the write fails.
  bool creates = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return last_error();
  auto failed = [&](std::error_code ec) {
    if (ec && creates) ::unlink(path.c_str());
    return ec;
  };
  if (::fstat(fd.get(), &st) != 0) return failed(last_error());
  if (!S_ISREG(st.st_mode)) {
    // A pipe or a device takes the bytes as they come; it has no length to keep.
    if (auto ec = write_all(fd.get(), bytes)) return ec;
    return fd.close();
  }
  creates = creates && st.st_size == 0;
  if (!bytes.empty()) {
    int rc;
    do {
      rc = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes.size()));
    } while (rc == EINTR);
    if (rc != 0) {
      // Whatever the reservation added past the old end goes again.
      struct stat now;
      if (::fstat(fd.get(), &now) == 0 && now.st_size > st.st_size) {
        [[maybe_unused]] int ignored = ::ftruncate(fd.get(), st.st_size);
      }
      return failed({rc, std::generic_category()});
    }
  }
  if (auto ec = pwrite_all(fd.get(), bytes)) return failed(ec);
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return failed(last_error());
  if (::fsync(fd.get()) != 0) return failed(last_error());
  if (written != nullptr && ::fstat(fd.get(), written) != 0) return failed(last_error());
  return failed(fd.close());
}

// Why no temporary file could be made beside a file, and whether writing the file itself
// may still work: the folder refuses new names (permissions, a read-only mount under a
// writable file) or the name leaves no room for a temporary one. A full disk, a quota or no
// free descriptor would fail the in-place write as well, and so are reported as they are.
bool folder_refuses_new_names(int cause) {
  return cause == EACCES || cause == EPERM || cause == EROFS || cause == ENAMETOOLONG;
}

std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A random name part. The generator is seeded again in a forked process, which would
// otherwise draw the same names as its parent (and as every other child of it).
std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static thread_local pid_t seeded_in = ::getpid();
  if (pid_t now = ::getpid(); now != seeded_in) {
    rng.seed(std::random_device{}());
    seeded_in = now;
  }
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  return suffix;
}

// A fresh temporary file next to `path`; created with 0666 so the umask applies as it would
// to any new file. Its name never ends in ".md", so a leftover is never listed as a note.
int open_temporary(const std::string& path, std::string& temp_path) {
  std::string base = folder_of(path) + "/." + name_of(path) + ".tmp-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_path = base + random_suffix();
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary names of `path`, as open_temporary and link_beside make them: "." NAME
// ".tmp-" and 16 lower-case hex digits.
bool is_temporary_name_of(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + 16 || !entry.starts_with(prefix)) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

void sweep_stale_temporaries(const std::string& path) {
  // A folder is listed for a name at most once every few minutes: listing a folder of
  // thousands of notes on every save would be felt.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::chrono::steady_clock::time_point> swept;
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    auto [it, fresh] = swept.try_emplace(path, now);
    if (!fresh) {
      if (now - it->second < kTemporaryStaleAfter) return;
      it->second = now;
    }
  }
  std::string prefix = "." + name_of(path) + ".tmp-";
  DIR* dir = ::opendir(folder_of(path).c_str());
  if (dir == nullptr) return;
  const auto stale_before = std::chrono::system_clock::now() - kTemporaryStaleAfter;
  const std::time_t cutoff = std::chrono::system_clock::to_time_t(stale_before);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name_of(entry->d_name, prefix)) continue;
    struct stat st;
    // A younger one may be a save under way in another process; a link or a folder under
    // such a name is not one of ours.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_mtime > cutoff) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

namespace {

void fsync_folder(const std::string& path) {
  // Makes the rename durable; a folder that cannot be opened or synced changes nothing
  // about what the names hold.
  Fd fd(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Writes `bytes` to a fresh temporary file beside `path` with the permission bits of
// `old` (if any) and fsyncs it. On failure nothing is left behind.
std::error_code stage_beside(const std::string& path, std::string_view bytes, const NameStatus* old,
                             std::string& temp_path) {
  Fd fd(open_temporary(path, temp_path));
  if (!fd.valid()) return last_error();
  auto abandon = [&](std::error_code ec) {
    ::unlink(temp_path.c_str());
    return ec;
  };
  if (old != nullptr && ::fchmod(fd.get(), old->mode & 07777) != 0) return abandon(last_error());
  if (auto ec = write_all(fd.get(), bytes)) return abandon(ec);
  if (::fsync(fd.get()) != 0) return abandon(last_error());
  if (auto ec = fd.close()) return abandon(ec);
  return {};
}

// A second name for `existing` beside `path`, under a fresh temporary name.
std::error_code link_beside(const std::string& existing, const std::string& path,
                            std::string& temp_path) {
  std::string base = folder_of(path) + "/." + name_of(path) + ".tmp-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_path = base + random_suffix();
    if (::link(existing.c_str(), temp_path.c_str()) == 0) return {};
    if (errno != EEXIST) return last_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

// Renames the staged file onto `path`; with `replace` false never over anything there.
std::error_code put_in_place(const std::string& temp_path, const std::string& path, bool replace) {
  if (replace) {
    if (::rename(temp_path.c_str(), path.c_str()) != 0) return last_error();
    return {};
  }
  return rename_no_replace(temp_path, path);
}

}  // namespace

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool path_taken(const std::string& path) {
  if (has_nul(path)) return true;
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool exists(const std::string& path) {
  struct stat st;
  return !has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return !has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return !has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

StagedFile::~StagedFile() {
  if (!temp.empty()) ::unlink(temp.c_str());
}

std::error_code stage_file(const std::string& path, std::string_view bytes, StagedFile& out) {
  out.target = path;
  out.temp.clear();
  out.in_place = false;
  out.tidy = true;
  if (has_nul(path)) return nul_error();
  std::string& target = out.target;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Replace what the link leads to, never the link itself.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      out.in_place = true;
      out.tidy = false;
      return write_in_place(path, bytes, &out.written);
    }
    target = resolved;
    std::free(resolved);
  }
  bool exists = ::stat(target.c_str(), &st) == 0;
  out.existed = exists;
  bool shared = false;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(st.st_mode)) {
      out.in_place = true;
      out.tidy = false;
      return write_in_place(target, bytes, &out.written);
    }
    // A file with other names is never truncated: a crash would tear every name at once.
    // The new file takes this name only; the other names keep the old text.
    shared = st.st_nlink > 1;
    // A file we may not write stays refused, as an in-place write would be; the rename
    // alone would replace it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return last_error();
  }

  std::string temp_path;
  Fd fd(open_temporary(target, temp_path));
  if (!fd.valid()) {
    int cause = errno;
    if (shared || !folder_refuses_new_names(cause)) return {cause, std::generic_category()};
    out.in_place = true;
    return write_in_place(target, bytes, &out.written);
  }
  auto abandon = [&](std::error_code ec) {
    ::unlink(temp_path.c_str());
    return ec;
  };
  if (exists) {
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return abandon(last_error());
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      // Only possible with the right to; a failure leaves the file ours, which is harmless.
      [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
    }
  }
  if (auto ec = write_all(fd.get(), bytes)) return abandon(ec);
  if (::fsync(fd.get()) != 0) return abandon(last_error());
  // The file as written, before anyone else can reach it: its version.
  if (::fstat(fd.get(), &out.written) != 0) return abandon(last_error());
  if (auto ec = fd.close()) return abandon(ec);
  out.temp = std::move(temp_path);
  return {};
}

std::error_code place_file(StagedFile& staged) {
  if (!staged.in_place) {
    if (::rename(staged.temp.c_str(), staged.target.c_str()) != 0) return last_error();
    staged.temp.clear();
  }
  if (staged.tidy) sweep_stale_temporaries(staged.target);
  return {};
}

namespace {

bool no_exchange_here(int error) { return error == EINVAL || error == ENOTSUP || error == ENOSYS; }

// Exchanges `temp` with what is at `target`, so that the old file stays reachable under
// `temp`. Where the file system cannot exchange, `still_known` is asked just before a plain
// rename. Nothing at `target`: a plain rename that replaces nothing.
std::error_code exchange_into_place(const std::string& temp, const std::string& target,
                                    const StillKnown& still_known, bool& exchanged) {
  exchanged = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      exchanged = true;
      return {};
    }
    if (errno == ENOENT) {
      // Gone meanwhile: put there, unless something took the name again.
      auto ec = rename_no_replace(temp, target);
      if (ec != std::errc::file_exists) return ec;
      continue;
    }
    if (!no_exchange_here(errno)) return last_error();
    if (still_known && !still_known()) return std::make_error_code(std::errc::operation_canceled);
    if (::rename(temp.c_str(), target.c_str()) != 0) return last_error();
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace

std::error_code place_file(StagedFile& staged, const StillKnown& still_known,
                           std::string& displaced) {
  displaced.clear();
  if (!staged.in_place) {
    bool exchanged = false;
    if (staged.existed) {
      if (auto ec = exchange_into_place(staged.temp, staged.target, still_known, exchanged))
        return ec;
    } else if (auto ec = rename_no_replace(staged.temp, staged.target)) {
      if (ec != std::errc::file_exists) return ec;
      // Made meanwhile by another program: kept, as anything found at the path is.
      if (auto again = exchange_into_place(staged.temp, staged.target, still_known, exchanged))
        return again;
    }
    if (exchanged) displaced = staged.temp;
    staged.temp.clear();
  }
  if (staged.tidy) sweep_stale_temporaries(staged.target);
  return {};
}

std::error_code replace_file(const std::string& path, std::string_view bytes) {
  StagedFile staged;
  if (auto ec = stage_file(path, bytes, staged)) return ec;
  return place_file(staged);
}

std::error_code status_of_name(const std::string& path, NameStatus& out) {
  if (has_nul(path)) return nul_error();
  // Opened as a name only: a link at the last component is the link itself, and a FIFO
  // or device is never opened for reading.
  Fd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_error();
  out.id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  out.regular = S_ISREG(st.st_mode);
  out.mode = st.st_mode;
  out.links = st.st_nlink;
  return {};
}

std::error_code replace_name(const std::string& path, std::string_view bytes,
                             const NameStatus* old) {
  if (has_nul(path)) return nul_error();
  std::string temp_path;
  if (auto ec = stage_beside(path, bytes, old, temp_path)) return ec;
  if (auto ec = put_in_place(temp_path, path, old != nullptr)) {
    ::unlink(temp_path.c_str());
    return ec;
  }
  fsync_folder(path);
  sweep_stale_temporaries(path);
  return {};
}

std::error_code replace_name(const std::string& path, std::string_view bytes, const NameStatus* old,
                             std::string& displaced) {
  displaced.clear();
  if (old == nullptr) return replace_name(path, bytes, old);
  if (has_nul(path)) return nul_error();
  std::string temp_path;
  if (auto ec = stage_beside(path, bytes, old, temp_path)) return ec;
  bool exchanged = false;
  if (auto ec = exchange_into_place(temp_path, path, {}, exchanged)) {
    ::unlink(temp_path.c_str());
    return ec;
  }
  if (exchanged) displaced = temp_path;
  fsync_folder(path);
  sweep_stale_temporaries(path);
  return {};
}

StagedPair::~StagedPair() {
  if (!first_temp.empty()) ::unlink(first_temp.c_str());
  if (!second_temp.empty()) ::unlink(second_temp.c_str());
}

PairResult stage_linked_pair(const std::string& first, const NameStatus* first_old,
                             const std::string& second, std::string_view bytes, StagedPair& out) {
  out.first = first;
  out.second = second;
  out.first_existed = first_old != nullptr;
  if (has_nul(first)) return {nul_error(), false};
  if (has_nul(second)) return {nul_error(), true};
  if (auto ec = stage_beside(first, bytes, first_old, out.first_temp)) {
    out.first_temp.clear();
    return {ec, false};
  }
  if (auto ec = link_beside(out.first_temp, second, out.second_temp)) {
    out.second_temp.clear();
    return {ec, true};
  }
  if (::lstat(out.first_temp.c_str(), &out.written) != 0) return {last_error(), false};
  out.id = {static_cast<unsigned long long>(out.written.st_dev),
            static_cast<unsigned long long>(out.written.st_ino)};
  return {};
}

PairResult place_linked_pair(StagedPair& staged, std::string& first_displaced,
                             std::string& second_displaced) {
  first_displaced.clear();
  second_displaced.clear();
  bool exchanged = false;
  if (!staged.first_existed) {
    if (auto ec = put_in_place(staged.first_temp, staged.first, false)) return {ec, false};
  } else if (auto ec = exchange_into_place(staged.first_temp, staged.first, {}, exchanged)) {
    return {ec, false};
  }
  if (exchanged) first_displaced = staged.first_temp;
  staged.first_temp.clear();
  fsync_folder(staged.first);
  if (auto ec = exchange_into_place(staged.second_temp, staged.second, {}, exchanged))
    return {ec, true};
  if (exchanged) second_displaced = staged.second_temp;
  staged.second_temp.clear();
  fsync_folder(staged.second);
  sweep_stale_temporaries(staged.first);
  sweep_stale_temporaries(staged.second);
  return {};
}

PairResult place_linked_pair(StagedPair& staged) {
  if (auto ec = put_in_place(staged.first_temp, staged.first, staged.first_existed))
    return {ec, false};
  staged.first_temp.clear();
  fsync_folder(staged.first);
  if (::rename(staged.second_temp.c_str(), staged.second.c_str()) != 0) return {last_error(), true};
  staged.second_temp.clear();
  fsync_folder(staged.second);
  sweep_stale_temporaries(staged.first);
  sweep_stale_temporaries(staged.second);
  return {};
}

PairResult replace_linked_pair(const std::string& first, const NameStatus* first_old,
                               const std::string& second, std::string_view bytes,
                               const std::function<void(const FileId&)>& before_replacing) {
  StagedPair staged;
  if (auto failed = stage_linked_pair(first, first_old, second, bytes, staged); failed.error)
    return failed;
  if (before_replacing) before_replacing(staged.id);
  return place_linked_pair(staged);
}

std::error_code create_file_exclusive(const std::string& path, std::string_view bytes) {
  if (has_nul(path)) return nul_error();
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return last_error();
  std::error_code ec = write_all(fd.get(), bytes);
  if (!ec && ::fsync(fd.get()) != 0) ec = last_error();
  if (!ec) ec = fd.close();
  if (ec) ::unlink(path.c_str());
  return ec;
}

std::error_code rename_no_replace(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return nul_error();
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
  // The file system cannot refuse for us: check, then rename.
  if (path_taken(to)) return std::make_error_code(std::errc::file_exists);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code create_directories(const std::string& path) {
  if (has_nul(path)) return nul_error();
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec;
}

std::error_code read_whole_file(const std::string& path, std::string& out, struct stat* status) {
  out.clear();
  if (has_nul(path)) return nul_error();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  struct stat own;
  struct stat& st = status != nullptr ? *status : own;
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return {};
}

std::string error_text(const std::error_code& code) { return code.message(); }

Result<std::string> canonical(const std::string& path) {
  if (has_nul(path)) return Error{std::string(kNulPathDetail)};
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Error{error_text({errno, std::generic_category()})};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace inkforge::fsu

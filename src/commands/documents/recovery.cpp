/*
 * Keeps rescued note text in a private folder under the user's data root and lists what the user
 * has not yet opened. Each file is named after the note and the local time, created exclusively
 * with a counter for taken names, then synced along with its folder. The listing reads that folder
 * back, drops files whose access time passed their modification time, and sorts the rest oldest
 * first.
 */
#include "recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

#include "commands/vault/note_names.hpp"
#include "commands/vault/vault_paths.hpp"
#include "fs/fs_util.hpp"
#include "lib/app_identity.hpp"

namespace inkforge::documents {
namespace {

constexpr std::string_view kUnnamed = "未命名";

std::string errno_text(int error) { return std::strerror(error); }

std::string base_name_of(const std::string& note_path) {
  std::string name(vault::last_segment(note_path));
  // Only a trailing ".md" is stripped, and only from a name longer than three bytes: "分类/周记.md"
  // gives "周记", and an empty path gives 未命名.
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) name.resize(name.size() - 3);
  return name.empty() ? std::string(kUnnamed) : name;
}

std::string time_label() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // Whole seconds only, so two rescues of one note in the same second share this label; the
  // numbered retry in save_recovery_copy keeps them apart.
  std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
  return text;
}

// Made private to the user: the folder holds the texts of their notes.
Result<void> make_private_folder(const std::string& folder) {
  // The mode is then set on the last folder only, and a failed chmod is not reported.
  if (auto ec = fsu::create_directories(folder)) return fail("创建目录失败", fsu::error_text(ec));
  ::chmod(folder.c_str(), 0700);
  return {};
}

int create_private(const std::string& path, std::string_view bytes) {
  // O_EXCL makes an existing name fail with EEXIST instead of being overwritten, which the caller
  // takes as a cue to try the next name.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t at = 0; at < bytes.size() && error == 0;) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      // A write interrupted by a signal is retried from the same offset; a short write advances
      // and loops for the rest.
      if (errno != EINTR) error = errno;
      continue;
    }
    at += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // On failure the partly written file is unlinked so the name is not left holding part of the
  // text.
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace

Result<std::string> recovery_folder(const KnownFolders& folders) {
  auto root = folders.user_data_root();
  if (!root) return fail("写入失败", root.error());
  return (*root / std::string(kAppIdentifier) / std::string(kRecoveryFolderName)).string();
}

CommandResult save_recovery_copy(const KnownFolders& folders, const std::string& note_path,
                                 std::string_view content) {
  if (fsu::has_nul(note_path)) return fail("写入失败", fsu::kNulPathDetail);
  IKF_ASSIGN_OR_RETURN(std::string folder, recovery_folder(folders));
  IKF_RETURN_IF_ERROR(make_private_folder(folder));
  const std::string base = base_name_of(note_path);
  const std::string when = time_label();
  int error = 0;
  for (int n = 1; n <= 999; ++n) {
    // The first try uses the bare time, later ones append " 2", " 3" and so on up to 999. Only
    // EEXIST moves on; any other error stops, and 999 taken names fail with the EEXIST text.
    std::string tag = n == 1 ? when : when + " " + std::to_string(n);
    std::string path = vault::join_name(folder, vault::fit_name(base, "（" + tag + "）.md"));
    error = create_private(path, content);
    if (error == 0) {
      // The new name itself is made durable: the text must survive a crash right after.
      int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
      return Json(path);
    }
    if (error != EEXIST) break;
  }
  return fail("写入失败", errno_text(error));
}

CommandResult list_recovery_files(const KnownFolders& folders) {
  Json out = Json::array();
  auto folder = recovery_folder(folders);
  // A folder that cannot be named or opened yields an empty list, not an error.
  if (!folder) return out;
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return out;
  std::vector<std::tuple<long long, long long, std::string>> found;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    std::string path = vault::join_name(*folder, name);
    struct stat st {};
    // lstat, so symbolic links are skipped rather than followed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Read since it was written: the user has seen it.
    bool read = st.st_atim.tv_sec > st.st_mtim.tv_sec ||
                (st.st_atim.tv_sec == st.st_mtim.tv_sec && st.st_atim.tv_nsec > st.st_mtim.tv_nsec);
    if (read) continue;
    found.emplace_back(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, std::move(path));
  }
  ::closedir(dir);
  // Tuples order by modification seconds, then nanoseconds, then path: oldest first, with ties
  // kept in a fixed order.
  std::sort(found.begin(), found.end());
  for (auto& [sec, nsec, path] : found) out.push_back(Json{{"path", std::move(path)}});
  return out;
}

}  // namespace inkforge::documents

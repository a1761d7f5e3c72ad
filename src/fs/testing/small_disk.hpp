#pragma once

// Test support for what a nearly full disk does to a save: a small tmpfs of its own (mounting
// needs root, which CI has; elsewhere the caller skips and says why), ways to use up its
// space or its inodes, and a child process that saves as another user or with no free file
// descriptor.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace inkforge::disk_testing {

class SmallDisk {
 public:
  SmallDisk() = default;
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
    if (!root_.empty()) ::rmdir(root_.c_str());
  }

  // Mounts a tmpfs of `kilobytes` with `inodes` inodes at a fresh folder. On failure returns
  // the reason, for the skip message.
  std::string mount(unsigned kilobytes, unsigned inodes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ikf-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::strerror(errno);
    root_ = pattern;
    std::string options = "size=" + std::to_string(kilobytes) +
                          "k,nr_inodes=" + std::to_string(inodes) + ",mode=0755";
    if (::mount("tmpfs", root_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
    }
    mounted_ = true;
    return {};
  }

  const std::string& root() const { return root_; }

  // Writes zeros into a new file until the disk refuses, leaving no free block.
  void use_up_space() const {
    int fd = ::open((root_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
  }

  // Creates empty files until no inode is left.
  void use_up_inodes() const {
    ::mkdir((root_ + "/.inodes").c_str(), 0700);
    for (int i = 0;; ++i) {
      int fd = ::open((root_ + "/.inodes/" + std::to_string(i)).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) break;
      ::close(fd);
    }
  }

 private:
  std::string root_;
  bool mounted_ = false;
};

// A small ext4 file system made with 128-byte inodes, whose timestamps are whole seconds:
// an image file of its own, loop-mounted (which needs root, as CI has; elsewhere the caller
// skips and says why).
class CoarseClockDisk {
 public:
  CoarseClockDisk() = default;
  CoarseClockDisk(const CoarseClockDisk&) = delete;
  CoarseClockDisk& operator=(const CoarseClockDisk&) = delete;
  ~CoarseClockDisk() {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
    if (!root_.empty()) ::rmdir(root_.c_str());
    if (!image_.empty()) ::unlink(image_.c_str());
  }

  // On failure returns the reason, for the skip message.
  std::string mount() {
    const auto temp = std::filesystem::temp_directory_path();
    std::string pattern = (temp / "ikf-coarse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::strerror(errno);
    root_ = pattern;
    image_ = root_ + ".img";
    const std::string make = "truncate -s 16M '" + image_ + "' && mkfs.ext4 -q -F -I 128 '" +
                             image_ + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "mkfs.ext4 -I 128 failed";
    const std::string mount = "mount -o loop '" + image_ + "' '" + root_ + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) return "loop-mounting an ext4 image was refused";
    mounted_ = true;
    return {};
  }

  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::string image_;
  bool mounted_ = false;
};

// How the child process that saves is limited.
enum class Saver { Self, OtherUser, NoFreeDescriptor };

// The user a save runs as under Saver::OtherUser when the tests run as root, so that folder
// permissions apply to it.
inline constexpr uid_t kOtherUser = 65534;

// Runs `save` in a child process limited as `saver` and returns the text it reports (empty
// for success). Permissions bind root only through another user, so as root OtherUser drops
// to kOtherUser; otherwise the test's own user is already bound by them.
inline std::string save_in_child(Saver saver, const std::function<std::string()>& save) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (saver == Saver::OtherUser && ::geteuid() == 0) {
      if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
          ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
        _exit(3);
      }
    }
    if (saver == Saver::NoFreeDescriptor) {
      // Every descriptor up to the limit in use: the next open fails with EMFILE.
      int lowest_free = ::dup(0);
      if (lowest_free < 0) _exit(4);
      rlimit limit{static_cast<rlim_t>(lowest_free + 1), static_cast<rlim_t>(lowest_free + 1)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
    }
    std::string text = save();
    ssize_t ignored = ::write(out[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "child failed with status " + std::to_string(status);
  }
  return text;
}

}  // namespace inkforge::disk_testing

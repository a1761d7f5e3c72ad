// Times saving a 1 MiB note with write_file against a bare open/write/fsync/close of the same
// bytes into the same folder, and prints the ratio of the medians in one line.
// Usage: write_file_bench [folder] [rounds]   (folder: the current one by default; use a real
// disk, not tmpfs, or fsync costs nothing)

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/documents/document_commands.hpp"
#include "lib/known_folders.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool plain_save(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 101;
  std::string pattern = (base / "write-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string note = pattern + "/note.md";
  // Saves without a vault never read the configuration folder.
  const inkforge::FixedKnownFolders folders(pattern + "/config", pattern + "/documents");
  const std::string plain = pattern + "/plain.md";

  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + (i * 7919) % 26);
  bytes[bytes.size() - 1] = '\n';

  std::vector<double> ours, bare;
  auto time_ms = [](auto&& action) {
    auto start = Clock::now();
    bool ok = action();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ok ? ms : -1.0;
  };
  // Both files exist before timing starts, so every timed save replaces an existing file.
  plain_save(note, bytes);
  plain_save(plain, bytes);
  for (int i = 0; i < rounds; ++i) {
    bytes[0] = static_cast<char>('A' + i % 26);
    auto ours_once = [&] {
      return time_ms(
          [&] { return inkforge::documents::write_file(folders, note, bytes, std::nullopt).ok(); });
    };
    auto bare_once = [&] { return time_ms([&] { return plain_save(plain, bytes); }); };
    // Alternate which one goes first, so neither always follows the other's journal commit.
    double a, b;
    if (i % 2 == 0) {
      a = ours_once();
      b = bare_once();
    } else {
      b = bare_once();
      a = ours_once();
    }
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a save failed\n");
      return 1;
    }
    ours.push_back(a);
    bare.push_back(b);
  }
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  double a = median_ms(ours), b = median_ms(bare);
  std::printf(
      "write_file 1 MiB: %.3f ms, plain write+fsync: %.3f ms, ratio %.2f (goal <= 1.30, %d rounds, "
      "median)\n",
      a, b, a / b, rounds);
  return 0;
}

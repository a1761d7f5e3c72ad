// Generates a vault of 20,000 notes in 1,000 folders and compares the time of
// `list_vault_files` with `find VAULT -name '*.md'` on the same tree, warm cache, one run.
//
//   vault_listing_bench [parent folder for the generated vault]

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/vault/vault_commands.hpp"

// Passed to posix_spawnp so find runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 9;  // 100 + 100 * 9 = 1,000 folders
constexpr int kNotesPerFolder = 20;
// An odd number of runs makes the median one real sample, index 10 of 21.
constexpr int kRuns = 21;

// Creates each top folder plus its 9 subfolders and writes 20 notes in each of them. That gives
// 100 × 10 × 20 = 20,000 notes in 1,000 folders. The names contain spaces and non-ASCII text.
void generate(const fs::path& vault) {
  for (int top = 0; top < kTopFolders; ++top) {
    fs::path top_folder = vault / ("分类 " + std::to_string(top));
    std::vector<fs::path> folders{top_folder};
    for (int sub = 0; sub < kSubFolders; ++sub) {
      folders.push_back(top_folder / ("子类-" + std::to_string(sub)));
    }
    for (const fs::path& folder : folders) {
      fs::create_directories(folder);
      for (int n = 0; n < kNotesPerFolder; ++n) {
        std::ofstream(folder / ("笔记 " + std::to_string(n) + ".md")) << "# 笔记\n\n正文\n";
      }
    }
  }
}

double run_find(const std::string& vault) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // find's stdout goes to /dev/null, so printing 20,000 paths costs it no terminal time. The
  // timing still includes process start-up.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string find = "find", name = "-name", pattern = "*.md";
  // These are copies because argv needs mutable char pointers.
  std::string vault_arg = vault;
  char* argv[] = {find.data(), vault_arg.data(), name.data(), pattern.data(), nullptr};
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) {
    std::perror("find");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "find failed\n");
    std::exit(1);
  }
  return elapsed;
}

// Any listing that does not report exactly 20,000 files and 1,000 folders exits the program. A
// fast but wrong listing therefore can never produce a ratio.
double run_listing(const std::string& vault) {
  auto start = Clock::now();
  auto listing = inkforge::vault::list_vault_files(vault);
  auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!listing.ok() || (*listing)["files"].size() != 20000 ||
      (*listing)["folders"].size() != 1000) {
    std::fprintf(stderr, "unexpected listing: %s\n",
                 listing.ok() ? "wrong counts" : listing.error().c_str());
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (parent / "ikf-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // Both tools are given the same resolved path.
  const fs::path root = fs::canonical(pattern);
  const std::string vault = (root / "vault").string();
  generate(vault);

  run_listing(vault);  // warm the cache for both
  run_find(vault);
  std::vector<double> listing, find;
  for (int i = 0; i < kRuns; ++i) {  // interleaved, so both see the same machine
    listing.push_back(run_listing(vault));
    find.push_back(run_find(vault));
  }
  // The tree is removed before the results are printed, using only the collected samples.
  fs::remove_all(root);

  double ours = median(listing), theirs = median(find);
  // The counts come from the constants: 100 × (9 + 1) × 20 = 20,000 notes and 100 × 10 = 1,000
  // folders.
  std::printf("vault: %d notes in %d folders\n", kTopFolders * (kSubFolders + 1) * kNotesPerFolder,
              kTopFolders * (kSubFolders + 1));
  std::printf("list_vault_files: median %.2f ms of %d runs\n", ours, kRuns);
  std::printf("find VAULT -name '*.md': median %.2f ms of %d runs\n", theirs, kRuns);
  // Above 1 means list_vault_files was slower than find. For example, 15 ms against 10 ms prints
  // 1.50, which just meets the goal.
  std::printf("ratio: %.2f (goal: at most 1.5)\n", ours / theirs);
  return 0;
}

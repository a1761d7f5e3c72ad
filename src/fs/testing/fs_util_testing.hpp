#pragma once

// Test support for the storage tests: a throw-away tree with a vault "v" and an outside
// folder "out", small file helpers, and an application handle over fixed known folders.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "lib/command.hpp"
#include "lib/known_folders.hpp"
#include "lib/platform.hpp"

namespace inkforge::storage_testing {

namespace fs = std::filesystem;

class NoSecrets final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override { return std::optional<std::string>{}; }
  Result<void> write(std::string_view) override { return {}; }
  Result<void> remove() override { return {}; }
};

// Known folders that cannot be determined.
class MissingKnownFolders final : public KnownFolders {
 public:
  Result<fs::path> app_data_root() const override { return Error{"no user configuration folder"}; }
  Result<fs::path> documents() const override { return Error{"no documents folder"}; }
};

class TestApp final : public AppHandle {
 public:
  explicit TestApp(const KnownFolders& folders) : folders_(folders) {}
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return secrets_; }
  void emit(std::string_view, const Json&) override {}
  void request_exit(int) override {}

 private:
  const KnownFolders& folders_;
  NoSecrets secrets_;
};

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ikf-storage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern).string();
    vault_ = root_ + "/v";
    outside_ = root_ + "/out";
    fs::create_directories(vault_);
    fs::create_directories(outside_);
    folders_.emplace(root_ + "/config", root_ + "/documents", root_ + "/data");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string in_vault(const std::string& rel) const {
    return rel.empty() ? vault_ : vault_ + "/" + rel;
  }
  std::string in_outside(const std::string& rel) const { return outside_ + "/" + rel; }
  std::string in_root(const std::string& rel) const { return root_ + "/" + rel; }

  static void write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool present(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }
  static void link(const std::string& target, const std::string& at) {
    fs::create_directories(fs::path(at).parent_path());
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
  }
  static struct stat status(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }
  // Every name below `folder`, relative, links not followed.
  static std::set<std::string> tree(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
  }

  // This user's folders: the configuration folder (and with it the per-user record of
  // imports) lies in the tree, never in the real home.
  const KnownFolders& folders() const { return *folders_; }

  std::string root_;
  std::string vault_;
  std::string outside_;
  std::optional<FixedKnownFolders> folders_;
};

// The reply text of a command: the value's JSON, or "error: <message>".
inline std::string reply_text(const CommandResult& result) {
  return result ? result->dump() : "error: " + result.error();
}

}  // namespace inkforge::storage_testing

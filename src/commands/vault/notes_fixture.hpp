#pragma once

// A throw-away folder for the note command tests: a vault "v" and an outside folder "out".

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace inkforge::vault::testing {

namespace fs = std::filesystem;

class NotesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ikf-notes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    vault_ = (root_ / "v").string();
    outside_ = (root_ / "out").string();
    fs::create_directories(vault_);
    fs::create_directories(outside_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Paths below the vault ("" is the vault itself) and below the outside folder.
  std::string in_vault(const std::string& rel) const {
    return rel.empty() ? vault_ : vault_ + "/" + rel;
  }
  std::string in_outside(const std::string& rel) const { return outside_ + "/" + rel; }

  static void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The name itself, links included (a dangling link is there).
  static bool present(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }
  static void link(const std::string& target, const std::string& at) {
    fs::create_directories(fs::path(at).parent_path());
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
  }
  static ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path root_;
  std::string vault_;
  std::string outside_;
};

}  // namespace inkforge::vault::testing

#pragma once

// The storage tests' throw-away tree (a vault "v" and an outside folder "out"), as the note
// command tests use it.

#include "fs/testing/fs_util_testing.hpp"

namespace inkforge::vault::testing {

namespace fs = std::filesystem;

class NotesFixture : public storage_testing::TempTree {
 protected:
  fs::path root() const { return root_; }
  static ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

}  // namespace inkforge::vault::testing

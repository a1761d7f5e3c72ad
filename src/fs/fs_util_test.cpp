#include "fs_util.hpp"

#include <gtest/gtest.h>

#include "fs/testing/fs_util_testing.hpp"

namespace inkforge::fsu {
namespace {

namespace fs = std::filesystem;
using storage_testing::TempTree;

class FsUtilTest : public TempTree {};

TEST_F(FsUtilTest, ReplaceFileCreatesAndReplacesWithoutLeavingTemporaries) {
  std::string note = in_vault("a.md");
  ASSERT_FALSE(replace_file(note, "first"));
  EXPECT_EQ(read(note), "first");
  ino_t before = status(note).st_ino;
  ASSERT_FALSE(replace_file(note, "second, longer"));
  EXPECT_EQ(read(note), "second, longer");
  // A new file took the name: the old contents were never truncated in place.
  EXPECT_NE(status(note).st_ino, before);
  EXPECT_EQ(tree(vault_), (std::set<std::string>{"a.md"}));
}

TEST_F(FsUtilTest, ReplaceFileKeepsPermissionBits) {
  std::string note = in_vault("a.md");
  write(note, "old");
  ASSERT_EQ(::chmod(note.c_str(), 0640), 0);
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(status(note).st_mode & 07777, 0640u);
}

// A crash while truncating would tear every name of the file at once.
TEST_F(FsUtilTest, ReplaceFileNeverTruncatesAFileWithOtherNames) {
  std::string source = in_outside("src.md");
  std::string note = in_vault("src.md");
  write(source, "old text that is longer");
  ASSERT_EQ(::link(source.c_str(), note.c_str()), 0);
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(read(note), "new");
  EXPECT_EQ(read(source), "old text that is longer");
  EXPECT_EQ(status(source).st_nlink, 1u);

  // No room for a temporary name: refused, never written in place.
  std::string long_note = in_vault(std::string(252, 'n') + ".md");
  ASSERT_EQ(::link(source.c_str(), long_note.c_str()), 0);
  EXPECT_EQ(replace_file(long_note, "new").message(), "File name too long");
  EXPECT_EQ(read(source), "old text that is longer");
}

TEST_F(FsUtilTest, ReplaceFileFollowsALinkAndKeepsIt) {
  std::string target = in_vault("real.md");
  std::string alias = in_vault("alias.md");
  write(target, "old");
  link(target, alias);
  ASSERT_FALSE(replace_file(alias, "new"));
  EXPECT_EQ(read(target), "new");
  EXPECT_TRUE(fs::is_symlink(alias));
}

TEST_F(FsUtilTest, ReplaceFileWritesInPlaceWhenNoTemporaryFitsBesideIt) {
  // The longest name the folder allows leaves no room for a temporary name next to it.
  std::string note = in_vault(std::string(252, 'n') + ".md");
  write(note, "old text");
  ino_t before = status(note).st_ino;
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(read(note), "new");
  EXPECT_EQ(status(note).st_ino, before);
}

TEST_F(FsUtilTest, ReplaceFileFailures) {
  fs::create_directories(in_vault("folder.md"));
  write(in_vault("file"), "x");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {in_vault("folder.md"), "Is a directory"},
      {in_vault("missing/a.md"), "No such file or directory"},
      {in_vault("file/a.md"), "Not a directory"},
      {in_vault(std::string("a\0b.md", 6)), "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto ec = replace_file(c.path, "x");
    ASSERT_TRUE(ec);
    EXPECT_EQ(error_text(ec), c.message);
  }
  EXPECT_FALSE(present(in_vault("a")));  // the NUL did not cut the path short
}

TEST_F(FsUtilTest, CreateExclusiveNeverFollowsADanglingLink) {
  // A dangling link inside the vault that points outside it.
  std::string escape = in_outside("planted.md");
  link(escape, in_vault("trap.md"));
  EXPECT_TRUE(path_taken(in_vault("trap.md")));
  auto ec = create_file_exclusive(in_vault("trap.md"), "# trap\n\n");
  ASSERT_TRUE(ec);
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_FALSE(present(escape));

  ASSERT_FALSE(create_file_exclusive(in_vault("new.md"), "# new\n\n"));
  EXPECT_EQ(read(in_vault("new.md")), "# new\n\n");
  EXPECT_EQ(create_file_exclusive(in_vault("new.md"), "again"), std::errc::file_exists);
  EXPECT_EQ(read(in_vault("new.md")), "# new\n\n");
}

TEST_F(FsUtilTest, PathTakenLooksAtTheNameItself) {
  write(in_vault("a.md"), "");
  link(in_outside("gone.md"), in_vault("dangling.md"));
  struct Case {
    std::string path;
    bool taken;
  } cases[] = {
      {in_vault("a.md"), true},
      {in_vault("dangling.md"), true},
      {in_vault(""), true},
      {in_vault("b.md"), false},
      {std::string(in_vault("a.md") + std::string("\0x", 2)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_taken(c.path), c.taken);
  }
}

TEST_F(FsUtilTest, RenameNeverReplaces) {
  write(in_vault("a.md"), "a");
  write(in_vault("b.md"), "b");
  fs::create_directories(in_vault("d1/x"));
  fs::create_directories(in_vault("d2"));  // empty: rename(2) would silently replace it
  struct Case {
    std::string from, to;
  } cases[] = {
      {in_vault("a.md"), in_vault("b.md")},
      {in_vault("d1"), in_vault("d2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(rename_no_replace(c.from, c.to), std::errc::file_exists);
  }
  EXPECT_EQ(read(in_vault("b.md")), "b");
  EXPECT_TRUE(fs::exists(in_vault("d1/x")));

  ASSERT_FALSE(rename_no_replace(in_vault("a.md"), in_vault("c.md")));
  EXPECT_EQ(read(in_vault("c.md")), "a");
  EXPECT_FALSE(present(in_vault("a.md")));
  EXPECT_EQ(error_text(rename_no_replace(in_vault("a.md"), in_vault("e.md"))),
            "No such file or directory");
}

TEST_F(FsUtilTest, ReadWholeFile) {
  write(in_vault("a.bin"), std::string("\x00\xff\r\n", 4));
  std::string out;
  ASSERT_FALSE(read_whole_file(in_vault("a.bin"), out));
  EXPECT_EQ(out, std::string("\x00\xff\r\n", 4));
  EXPECT_EQ(error_text(read_whole_file(in_vault(""), out)), "Is a directory");
  EXPECT_EQ(error_text(read_whole_file(in_vault("none"), out)), "No such file or directory");
}

}  // namespace
}  // namespace inkforge::fsu

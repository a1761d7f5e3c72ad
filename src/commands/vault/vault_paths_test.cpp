/*
 * Table tests for the path text rules: trimming and backslash handling, the join and how ".."
 * behaves at the root, note-name checks, path comparison, and which byte strings count as UTF-8.
 * Each row runs under SCOPED_TRACE, so a failure names its input.
 */
#include "vault_paths.hpp"

#include <gtest/gtest.h>

namespace inkforge::vault {
namespace {

TEST(VaultPathsTest, NormalizeRelative) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  日记\\今天.md \t", "日记/今天.md"},
      {"\u3000a.md\u00a0", "a.md"},  // ideographic and no-break spaces are white space
      {"a//./../b.md", "a//./../b.md"},
      {"   ", ""},
      {"a b.md", "a b.md"},
      {"\xff a.md ", "\xff a.md"},  // a stray byte is content
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize_relative(c.in), c.out);
  }
}

TEST(VaultPathsTest, JoinVaultPath) {
  struct Case {
    std::string vault, relative, joined;
  } cases[] = {
      {"/home/u/Notes", "a/b.md", "/home/u/Notes/a/b.md"},
      {"/home/u/Notes", "", "/home/u/Notes"},
      {"/home/u/Notes", "./a//b.md", "/home/u/Notes/a/b.md"},
      {"/home/u/Notes", "a/../b.md", "/home/u/Notes/b.md"},
      {"/home/u/Notes", "../../x.md", "/home/x.md"},
      {"/home/u/Notes", "/etc/x.md", "/etc/x.md"},
      {"/home/u/Notes/", "a.md", "/home/u/Notes/a.md"},
      {"/", "a.md", "/a.md"},
      {"/a", "../../x", "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault + " + " + c.relative);
    EXPECT_EQ(join_vault_path(c.vault, c.relative), c.joined);
  }
  // A file name is never split: a backslash is part of it here.
  EXPECT_EQ(join_name("/v", "a\\b.md"), "/v/a\\b.md");
}

TEST(VaultPathsTest, NoteNamesAndPathComparison) {
  struct Case {
    std::string name;
    bool note;
  } cases[] = {{"a.md", true},    {".md", true}, {"b/a.md", true},   {"a.MD", false},
               {"a.md/b", false}, {"md", false}, {"a.md.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_note_name(c.name), c.note);
  }
  EXPECT_TRUE(same_path("/v/a//./b.md", "/v/a/b.md"));
  // Comparison is by bytes, so names that differ only in case are different paths.
  EXPECT_FALSE(same_path("/v/A.md", "/v/a.md"));
  EXPECT_FALSE(same_path("v/a.md", "/v/a.md"));
}

TEST(VaultPathsTest, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {{"plain", true},        {"中文 ✓ 😀", true},      {"\xff", false},
               {"\xc0\xaf", false},    {"\xed\xa0\x80", false}, {"\xe4\xb8", false},
               {"\xef\xbb\xbf#", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace inkforge::vault

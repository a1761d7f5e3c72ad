/*
 * Tests the containment rules. Pure text cases cover prefix stripping and is_within_vault. Cases
 * on a temporary tree with vault and outside folders, files and links cover vault resolution,
 * note-relative paths and both guard modes. Refusals are checked to leave both folders unchanged
 * and never to create a link's target.
 */
#include "containment.hpp"

#include <gtest/gtest.h>

#include "fs/testing/fs_util_testing.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {
namespace {

namespace fs = std::filesystem;
using storage_testing::reply_text;
using storage_testing::TempTree;

// Flattens a result to its value, or to "error: " plus the message, so success and failure compare
// as one string.
std::string outcome(const Result<std::string>& result) {
  return result ? result.value() : "error: " + result.error();
}

TEST(ContainmentTextTest, StripVerbatimPrefix) {
  // "\\?\" is cut even before "UNC\", while "\\.\" is cut only when "UNC\" follows it.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\\\?\\D:\\Notes", "D:\\Notes"},
      {"\\\\?\\UNC\\server\\share", "UNC\\server\\share"},
      {"\\\\.\\UNC\\server\\share", "server\\share"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
      {"/home/u/Notes", "/home/u/Notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(strip_verbatim_prefix(c.in), c.out);
  }
}

TEST(ContainmentTextTest, IsWithinVault) {
  // Components are compared exactly except a prefixed drive letter. "Notes2" fails because whole
  // components are compared, not characters.
  struct Case {
    std::string vault, path;
    bool within;
  } cases[] = {
      {"/home/u/Notes", "/home/u/Notes/a/x.md", true},
      {"/home/u/Notes", "/home/u/Notes", true},
      {"/home/u/Notes", "/home/u//Notes/./a.md", true},
      {"/home/u/Notes", "/home/u/Notes2/x.md", false},
      {"/home/u/Notes", "/home/u/notes/x.md", false},
      {"/home/u/Notes", "/home/u/Notes/../x.md", true},  // ".." is not resolved here
      {"/home/u/Notes", "home/u/Notes/x.md", false},
      // A backslash is part of a name on this platform, not a separator.
      {"/home/u/Notes", "/home/u/Notes\\x.md", false},
      {"/", "/etc/x", true},
      // The drive-letter rule of prefixed paths stays a text rule.
      {"\\\\?\\D:/Notes", "d:/Notes/a/x.md", true},
      {"\\\\?\\D:/Notes", "D:/notes/a/x.md", false},
      {"\\\\?\\D:/Notes", "D:/Notes2/x.md", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault + " | " + c.path);
    EXPECT_EQ(is_within_vault(c.vault, c.path), c.within);
  }
}

class ContainmentTest : public TempTree {};

TEST_F(ContainmentTest, ResolveVaultPath) {
  write(in_root("file"), "x");
  // Both the "alias" link and "sub/.." resolve to the canonical vault; a NUL byte is reported as
  // the folder not existing.
  link(vault_, in_root("alias"));
  fs::create_directories(in_vault("sub"));
  struct Case {
    std::string vault, reply;
  } cases[] = {
      {vault_, "\"" + vault_ + "\""},
      {in_root("alias"), "\"" + vault_ + "\""},
      {in_vault("sub/.."), "\"" + vault_ + "\""},
      {in_root("missing"), "error: 笔记目录不存在: " + in_root("missing")},
      {in_root("file"), "error: 笔记目录不存在: " + in_root("file")},
      {vault_ + std::string("\0x", 2), "error: 笔记目录不存在: " + vault_ + std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault);
    EXPECT_EQ(reply_text(resolve_vault_path(c.vault)), c.reply);
  }
}

TEST_F(ContainmentTest, NoteRelativePath) {
  write(in_vault("a/x.md"), "");
  // "a\\b.md" is a single file name, so its relative path keeps the backslash; "alias.md" gives
  // its target's path.
  write(in_vault("a\\b.md"), "");
  write(in_outside("o.md"), "");
  link(in_vault("a/x.md"), in_vault("alias.md"));
  struct Case {
    std::string note, result;
  } cases[] = {
      {in_vault("a/x.md"), "a/x.md"},
      {in_vault("a/../a/x.md"), "a/x.md"},
      {in_vault("alias.md"), "a/x.md"},
      {in_vault("a\\b.md"), "a\\b.md"},
      {vault_, "error: 笔记不在当前笔记库内"},
      {in_outside("o.md"), "error: 笔记不在当前笔记库内"},
      {in_vault("missing.md"), "error: 笔记路径无效: No such file or directory"},
      {in_vault("a/x.md") + std::string("\0", 1),
       "error: 笔记路径无效: path contains a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(outcome(note_relative_path(vault_, c.note)), c.result);
  }
  EXPECT_EQ(outcome(note_relative_path(in_root("none"), in_vault("a/x.md"))),
            "error: 笔记目录不存在: " + in_root("none"));
}

// Both forms of the rule refuse the same targets, and neither leaves anything behind when it
// refuses.
TEST_F(ContainmentTest, RefusedTargetsLeaveTheTreeAsItWas) {
  // Each target is tried in both modes and both trees are compared after every case, so any folder
  // created before a refusal would show.
  write(in_vault("a.md"), "");
  write(in_vault("file"), "");
  write(in_outside("secret.md"), "");
  link(in_outside("secret.md"), in_vault("to-secret.md"));
  link(in_outside("planted.md"), in_vault("dangling.md"));  // points outside, nothing there yet
  link(outside_, in_vault("outdir"));
  struct Case {
    std::string target, message;
  } cases[] = {
      {"rel/x.md", "目标路径必须是绝对路径"},
      {in_vault("../out/new/x.md"), "不允许操作笔记目录外的文件"},
      {in_vault("p/../../out/q/x.md"), "不允许操作笔记目录外的文件"},
      {in_vault("to-secret.md"), "不允许操作笔记目录外的文件"},
      {in_vault("dangling.md"), "路径无效: No such file or directory"},
      {in_vault("outdir/new/x.md"), "不允许操作笔记目录外的文件"},
      {in_outside("new/x.md"), "不允许操作笔记目录外的文件"},
      {in_vault("x") + std::string("\0/y.md", 6), "目标路径无效"},
  };
  const auto vault_before = tree(vault_);
  const auto outside_before = tree(outside_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(outcome(guard_vault_target(vault_, c.target)), "error: " + c.message);
    EXPECT_EQ(outcome(guard_existing_vault_target(vault_, c.target)), "error: " + c.message);
    EXPECT_EQ(tree(vault_), vault_before);
    EXPECT_EQ(tree(outside_), outside_before);
  }
  // The dangling link's target outside was not created while the link was checked.
  EXPECT_FALSE(present(in_outside("planted.md")));
  EXPECT_EQ(outcome(guard_vault_target(in_root("gone"), in_vault("a.md"))),
            "error: 笔记目录不存在: " + in_root("gone"));
}

TEST_F(ContainmentTest, MissingTargetGetsItsParentsOnlyWhenItMayBeCreated) {
  std::string target = in_vault("p/q/x.md");
  // MustExist mode returns the missing target as given and creates nothing; CreateParents then
  // makes "p/q" but not the file.
  EXPECT_EQ(outcome(guard_existing_vault_target(vault_, target)), target);
  EXPECT_FALSE(present(in_vault("p")));

  EXPECT_EQ(outcome(guard_vault_target(vault_, target)), target);
  EXPECT_TRUE(fs::is_directory(in_vault("p/q")));
  EXPECT_FALSE(present(target));
}

TEST_F(ContainmentTest, ExistingTargetComesBackCanonical) {
  write(in_vault("a/x.md"), "");
  link(in_vault("a"), in_vault("alias"));
  // An existing target reached through a folder link comes back in its canonical form.
  EXPECT_EQ(outcome(guard_vault_target(vault_, in_vault("alias/x.md"))), in_vault("a/x.md"));
  EXPECT_EQ(outcome(guard_existing_vault_target(vault_, in_vault("a/./x.md"))), in_vault("a/x.md"));
  EXPECT_EQ(outcome(guard_vault_target(vault_, vault_)), vault_);
  // Reached through a link to the vault, the target is still inside.
  link(vault_, in_root("vault-link"));
  // The vault path is canonicalised too, so a vault and a target given through the same link still
  // match.
  EXPECT_EQ(outcome(guard_vault_target(in_root("vault-link"), in_root("vault-link/a/x.md"))),
            in_vault("a/x.md"));
}

TEST_F(ContainmentTest, ParentThatCannotBeCreated) {
  write(in_vault("file"), "");
  // The parent runs through a regular file, so folder creation fails with the system's error text.
  EXPECT_EQ(outcome(guard_vault_target(vault_, in_vault("file/sub/x.md"))),
            "error: 创建目录失败: Not a directory");
  // A dangling link in the way is never turned into a folder outside.
  link(in_outside("made"), in_vault("dir-link"));
  // The dangling link is not a folder, so the deepest existing folder is the vault and both checks
  // pass; creation then fails because the name is already taken.
  EXPECT_EQ(outcome(guard_vault_target(vault_, in_vault("dir-link/x.md"))),
            "error: 创建目录失败: File exists");
  EXPECT_FALSE(present(in_outside("made")));
}

}  // namespace
}  // namespace inkforge::vault

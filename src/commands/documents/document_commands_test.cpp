#include "document_commands.hpp"

#include <gtest/gtest.h>
#include <limits.h>

#include "commands/vault/external_sync.hpp"
#include "commands/vault/vault_commands.hpp"
#include "commands/vault/write_back.hpp"
#include "fs/testing/fs_util_testing.hpp"

namespace inkforge::documents {
namespace {

namespace fs = std::filesystem;
using storage_testing::reply_text;
using storage_testing::TempTree;

class ReadFileTest : public TempTree {};

TEST_F(ReadFileTest, ReadsTextAndBytes) {
  struct Case {
    std::string bytes, text_reply, binary_reply;
  } cases[] = {
      {"# 标题\r\n正文\n", "\"# 标题\\r\\n正文\\n\"",
       "\"IyDmoIfpopgNCuato+aWhwo=\""},
      {"\xEF\xBB\xBF#", "\"\xEF\xBB\xBF#\"", "\"77u/Iw==\""},  // the mark is kept
      {"", "\"\"", "\"\""},
      {"ok\xff", "error: 读取失败: stream did not contain valid UTF-8", "\"b2v/\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    write(in_vault("n.md"), c.bytes);
    EXPECT_EQ(reply_text(read_file(in_vault("n.md"))), c.text_reply);
    EXPECT_EQ(reply_text(read_binary_file(in_vault("n.md"))), c.binary_reply);
  }
}

TEST_F(ReadFileTest, PathFailuresNameThePathAsGiven) {
  link(in_outside("gone.md"), in_vault("dangling.md"));
  const std::string with_nul = in_vault("n.md") + std::string("\0x", 2);
  struct Case {
    std::string path, message;
  } cases[] = {
      {in_vault("missing.md"), "文件不存在: " + in_vault("missing.md")},
      {in_vault("dangling.md"), "文件不存在: " + in_vault("dangling.md")},
      {"relative/none.md", "文件不存在: relative/none.md"},
      {with_nul, "文件不存在: " + with_nul},
      {vault_, "路径不是文件: " + vault_},
  };
  write(in_vault("n.md"), "x");  // the NUL case must not read this file
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reply_text(read_file(c.path)), "error: " + c.message);
    EXPECT_EQ(reply_text(read_binary_file(c.path)), "error: " + c.message);
  }
}

class WriteFileTest : public TempTree {
 protected:
  std::string sync_file() const { return in_vault(".inkforge-external-sync.json"); }
};

TEST_F(WriteFileTest, WritesExactBytesAndMakesMissingFolders) {
  std::string note = in_vault("a/b/c.md");
  EXPECT_EQ(reply_text(write_file(folders(), note, "# 新\r\n\xEF\xBB\xBFx", std::nullopt)), "null");
  EXPECT_EQ(read(note), "# 新\r\n\xEF\xBB\xBFx");
  EXPECT_EQ(reply_text(write_file(folders(), note, "", std::nullopt)), "null");
  EXPECT_EQ(fs::file_size(note), 0u);
  EXPECT_EQ(tree(in_vault("a")), (std::set<std::string>{"b", "b/c.md"}));
}

TEST_F(WriteFileTest, Failures) {
  write(in_vault("file"), "x");
  fs::create_directories(in_vault("dir.md"));
  struct Case {
    std::string path, message;
  } cases[] = {
      {in_vault("file/n.md"), "创建目录失败: Not a directory"},
      {in_vault("dir.md"), "写入失败: Is a directory"},
      {in_vault("n.md") + std::string("\0.txt", 5), "写入失败: path contains a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reply_text(write_file(folders(), c.path, "text", vault_)), "error: " + c.message);
  }
  EXPECT_FALSE(present(in_vault("n.md")));
}

TEST_F(WriteFileTest, KeepsPermissionsLinksAndHardLinks) {
  std::string note = in_vault("p.md");
  write(note, "old");
  ASSERT_EQ(::chmod(note.c_str(), 0600), 0);
  ASSERT_TRUE(write_file(folders(), note, "new", std::nullopt));
  EXPECT_EQ(status(note).st_mode & 07777, 0600u);

  // A file with a second name is never truncated: a crash would tear both names. Without
  // a vault this name gets the new file; the other keeps the old text.
  write(in_outside("src.md"), "old text");
  ASSERT_EQ(::link(in_outside("src.md").c_str(), in_vault("src.md").c_str()), 0);
  ASSERT_TRUE(write_file(folders(), in_vault("src.md"), "saved", std::nullopt));
  EXPECT_EQ(read(in_vault("src.md")), "saved");
  EXPECT_EQ(read(in_outside("src.md")), "old text");
  EXPECT_EQ(status(in_outside("src.md")).st_nlink, 1u);

  // A note reached through a link: the file it leads to is saved and the link stays.
  link(in_vault("p.md"), in_vault("alias.md"));
  ASSERT_TRUE(write_file(folders(), in_vault("alias.md"), "through the link", std::nullopt));
  EXPECT_EQ(read(in_vault("p.md")), "through the link");
  EXPECT_TRUE(fs::is_symlink(in_vault("alias.md")));
}

TEST_F(WriteFileTest, WriteBack) {
  write(in_outside("计划.md"), "old");
  ASSERT_TRUE(vault::import_external_markdown(folders(), vault_, in_outside("计划.md")));
  EXPECT_EQ(reply_text(write_file(folders(), in_vault("计划.md"), "v1", vault_)), "null");
  EXPECT_EQ(read(in_outside("计划.md")), "v1");

  // A record in the vault alone never sends a save anywhere.
  write(in_outside("plan.md"), "old");
  ASSERT_TRUE(vault::add_sync_link(vault_, "plan.md", in_outside("plan.md")));
  EXPECT_EQ(reply_text(write_file(folders(), in_vault("plan.md"), "v2", vault_)),
            "error: " + std::string(vault::kRefusedSourceMessage) + ": " + in_outside("plan.md"));
  EXPECT_EQ(read(in_vault("plan.md")), "v2");
  EXPECT_EQ(read(in_outside("plan.md")), "old");

  // A note outside the given vault is written, then the write-back fails.
  EXPECT_EQ(reply_text(write_file(folders(), in_outside("x.md"), "x", vault_)),
            "error: 笔记不在当前笔记库内");
  EXPECT_EQ(read(in_outside("x.md")), "x");

  fs::remove(sync_file());
  EXPECT_EQ(reply_text(write_file(folders(), in_vault("plain.md"), "p", vault_)), "null");
  EXPECT_FALSE(present(sync_file()));

  // A note the listing shows inside a linked folder saves without a failure.
  fs::create_directories(in_outside("elsewhere"));
  link(in_outside("elsewhere"), in_vault("linked"));
  EXPECT_EQ(reply_text(write_file(folders(), in_vault("linked/n.md"), "n", vault_)), "null");
  EXPECT_EQ(read(in_outside("elsewhere/n.md")), "n");
}

TEST_F(WriteFileTest, PathsPastTheSystemsLimitsAreRefusedBeforeAnyFolderIsMade) {
  const std::string deep = in_vault(std::string("a/") + std::string(PATH_MAX, 'b') + "/n.md");
  const std::string long_name = in_vault("new/" + std::string(NAME_MAX + 1, 'n') + ".md");
  for (const std::string& path : {deep, long_name}) {
    SCOPED_TRACE(path.size());
    EXPECT_EQ(reply_text(write_file(folders(), path, "x", vault_)), "error: 写入失败: File name too long");
  }
  EXPECT_FALSE(present(in_vault("a")));
  EXPECT_FALSE(present(in_vault("new")));
}

}  // namespace
}  // namespace inkforge::documents

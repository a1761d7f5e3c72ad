/*
 * Tests of the default vault location. ensure_default_vault creates the folder once, and its reply
 * keeps the "./" from the documents path, while resolve_vault_path canonicalises that same path.
 * Each failure carries the known folders' reason or the file system's reason.
 */
#include <gtest/gtest.h>

#include "fs/testing/fs_util_testing.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {
namespace {

namespace fs = std::filesystem;
using storage_testing::MissingKnownFolders;
using storage_testing::reply_text;
using storage_testing::TempTree;
using storage_testing::TestApp;

class DefaultVaultTest : public TempTree {};

TEST_F(DefaultVaultTest, CreatedOnceAndRepliedUncanonicalised) {
  FixedKnownFolders folders(in_root("cfg"), in_root("home/./Documents"));
  TestApp app(folders);
  const std::string expected = "\"" + in_root("home/./Documents/Scrivlet") + "\"";
  EXPECT_EQ(reply_text(ensure_default_vault(app)), expected);
  EXPECT_EQ(reply_text(ensure_default_vault(app)), expected);
  // Only the two folders exist under home, so the second call created nothing more.
  EXPECT_EQ(tree(in_root("home")), (std::set<std::string>{"Documents", "Documents/Scrivlet"}));
  EXPECT_EQ(reply_text(resolve_vault_path(in_root("home/./Documents/Scrivlet"))),
            "\"" + in_root("home/Documents/Scrivlet") + "\"");
}

TEST_F(DefaultVaultTest, Failures) {
  MissingKnownFolders missing;
  TestApp no_folders(missing);
  EXPECT_EQ(reply_text(ensure_default_vault(no_folders)),
            "error: 无法获取文档目录: no documents folder");

  // A plain file in place of the documents folder makes the folder creation fail with ENOTDIR.
  write(in_root("docs"), "a file where the documents folder should be");
  FixedKnownFolders folders(in_root("cfg"), in_root("docs"));
  TestApp app(folders);
  EXPECT_EQ(reply_text(ensure_default_vault(app)), "error: 创建笔记目录失败: Not a directory");
}

}  // namespace
}  // namespace inkforge::vault

/*
 * Exercises VaultTreeWatch against a temporary folder tree that the fixture provides. The first
 * test applies filesystem changes in order, each building on the last. It checks that relist
 * reports exactly the changes that alter the listing, and reports each one once. The second test
 * checks which folders are watched and that a relist picks up a new one. It also checks that a
 * vanished vault or an empty reset gives no report and no folders.
 */
#include "vault_watch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fs/testing/fs_util_testing.hpp"

namespace inkforge {
namespace {

namespace fs = std::filesystem;

class VaultTreeWatchTest : public storage_testing::TempTree {};

// Only what the tree shows counts as a change: the listing's own rules decide.
TEST_F(VaultTreeWatchTest, ReportsWhatChangesTheTreeAndNothingElse) {
  write(in_vault("周记.md"), "一");
  VaultTreeWatch watch;
  watch.reset(vault_);
  // The steps share one tree and run in array order: "a note moved into the category" needs the
  // note and the category that earlier steps created.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool reported;
  } steps[] = {
      {"nothing", [] {}, false},
      {"a note rewritten", [&] { write(in_vault("周记.md"), "二"); }, false},
      {"the order file", [&] { write(in_vault(".inkforge-order.json"), "{}"); }, false},
      {"a save's temporary file", [&] { write(in_vault(".周记.md.tmp-0123456789abcdef"), "x"); },
       false},
      {"a text file", [&] { write(in_vault("说明.txt"), "x"); }, false},
      {"a note created", [&] { write(in_vault("新建.md"), ""); }, true},
      {"a category created", [&] { fs::create_directories(in_vault("分类")); }, true},
      {"a note in a skipped folder", [&] { write(in_vault("node_modules/x.md"), ""); }, false},
      {"a note moved into the category",
       [&] { fs::rename(in_vault("新建.md"), in_vault("分类/新建.md")); }, true},
      {"a note renamed", [&] { fs::rename(in_vault("周记.md"), in_vault("日记.md")); }, true},
      {"a category removed", [&] { fs::remove_all(in_vault("分类")); }, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(watch.relist(), step.reported);
    // A second relist with nothing changed must return false, which shows that relist keeps the
    // new listing as its baseline.
    EXPECT_FALSE(watch.relist());  // told once
  }
}

TEST_F(VaultTreeWatchTest, WatchesTheVaultAndEveryListedFolder) {
  fs::create_directories(in_vault("甲/乙"));
  // ".git" is not among the listed folders, so neither it nor its subfolder may appear in
  // folders() below.
  fs::create_directories(in_vault(".git/objects"));
  VaultTreeWatch watch;
  watch.reset(vault_);
  EXPECT_EQ(watch.folders(), (std::vector<std::string>{vault_, in_vault("甲"), in_vault("甲/乙")}));
  fs::create_directories(in_vault("丙"));
  EXPECT_TRUE(watch.relist());
  EXPECT_EQ(watch.folders().size(), 4u);
  // A vault that is gone reports nothing: the open note's monitor tells of it.
  fs::remove_all(vault_);
  EXPECT_FALSE(watch.relist());
  watch.reset("");
  EXPECT_TRUE(watch.folders().empty());
  EXPECT_FALSE(watch.relist());
}

}  // namespace
}  // namespace inkforge

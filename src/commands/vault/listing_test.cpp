#include "listing.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>

#include "testing/notes_fixture.hpp"
#include "vault_commands.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

using testing::NotesFixture;

std::vector<std::string> relatives(const VaultListing& listing) {
  std::vector<std::string> out;
  for (const auto& f : listing.files) out.push_back(f.relative);
  return out;
}

class ListingTest : public NotesFixture {};

TEST_F(ListingTest, EmptyVaultRepliesEmptyLists) {
  auto reply = list_vault_files(vault_);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->dump(), R"({"files":[],"folders":[]})");
}

TEST_F(ListingTest, ListsNotesAndCategoriesAndSkipsToolFolders) {
  for (const char* rel : {"a.md", "b/c.md", "b/d/e.md", ".git/x.md", "node_modules/y.md",
                          "dist/z.md", "gtk_shell/s.md", ".obsidian/w.md", "f.MD", "g.txt",
                          ".hidden.md", ".md", "b/d/notes.md.bak", "x.markdown"}) {
    write(in_vault(rel), "t");
  }
  std::filesystem::create_directories(in_vault("folder.md"));  // a folder is never a note
  std::filesystem::create_directories(in_vault("Dist"));       // names compare exactly

  auto listing = collect_vault_listing(vault_);
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_EQ(relatives(*listing),
            (std::vector<std::string>{".hidden.md", "a.md", "b/c.md", "b/d/e.md"}));
  EXPECT_EQ(listing->folders, (std::vector<std::string>{"Dist", "b", "b/d", "folder.md"}));
}

TEST_F(ListingTest, ReplyShapeAndPathsJoinTheVaultAsReceived) {
  write(in_vault("项目/计划.md"), "");
  auto reply = list_vault_files(vault_);
  ASSERT_TRUE(reply.ok()) << reply.error();
  Json expected = Json::parse(R"({"files":[{"path":"","relative":"项目/计划.md"}],
                                  "folders":["项目"]})");
  expected["files"][0]["path"] = vault_ + "/项目/计划.md";
  EXPECT_EQ(reply->dump(), expected.dump());

  // A trailing separator on the received vault path is not doubled.
  auto slashed = collect_vault_listing(vault_ + "/");
  ASSERT_TRUE(slashed.ok());
  EXPECT_EQ(slashed->files.at(0).path, vault_ + "/项目/计划.md");
}

TEST_F(ListingTest, SortsInByteOrder) {
  for (const char* rel : {"文.md", "z.md", "a.md", "B.md", "b/x.md", "b.md", "b-c/y.md"}) {
    write(in_vault(rel), "");
  }
  auto listing = collect_vault_listing(vault_);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(relatives(*listing), (std::vector<std::string>{"B.md", "a.md", "b-c/y.md", "b.md",
                                                           "b/x.md", "z.md", "文.md"}));
  EXPECT_EQ(listing->folders, (std::vector<std::string>{"b", "b-c"}));
}

TEST_F(ListingTest, RefusesWhatIsNotAFolder) {
  write(in_vault("file.md"), "");
  struct Case {
    std::string vault;
  } cases[] = {
      {in_vault("missing")},
      {in_vault("file.md")},
      {""},
      {vault_ + std::string(1, '\0') + "x"},  // a NUL would cut the path short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault);
    auto reply = list_vault_files(c.vault);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "笔记目录不存在: " + c.vault);
  }
}

TEST_F(ListingTest, FolderLinksAreEnteredButALoopOnlyOnce) {
  write(in_vault("x.md"), "");
  write(in_vault("a/y.md"), "");
  write(in_outside("shared/z.md"), "");
  link(vault_, in_vault("a/back"));             // leads back to the vault root
  link(in_vault("a"), in_vault("a/self"));      // leads back to its own folder
  link(in_outside("shared"), in_vault("ext"));  // an ordinary folder link

  auto listing = collect_vault_listing(vault_);
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_EQ(relatives(*listing), (std::vector<std::string>{"a/y.md", "ext/z.md", "x.md"}));
  EXPECT_EQ(listing->folders, (std::vector<std::string>{"a", "ext"}));
}

TEST_F(ListingTest, NamesThatAreNotTextComeBackReplaced) {
  write(in_vault("bad\xff.md"), "");
  auto listing = collect_vault_listing(vault_);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(relatives(*listing), (std::vector<std::string>{"bad\xEF\xBF\xBD.md"}));
}

// Root opens every folder, so an exhausted descriptor table is the reliable way to make a
// sub-folder fail to open.
TEST_F(ListingTest, AFolderThatCannotBeOpenedFailsTheWholeListing) {
  write(in_vault("a/b/c/d/e.md"), "");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The smallest limit that leaves exactly two descriptors free: the vault and "a" open,
  // "a/b" does not.
  rlim_t limit = 0;
  for (int free_below = 0; free_below < 2; ++limit) {
    if (fcntl(static_cast<int>(limit), F_GETFD) == -1) ++free_below;
  }
  rlimit tight = saved;
  tight.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto reply = list_vault_files(vault_);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "读取目录失败: " + std::string(std::strerror(EMFILE)));
}

TEST(NoteExtension, ExactlyMdAfterTheLastDot) {
  struct Case {
    const char* name;
    bool note;
  } cases[] = {{"a.md", true}, {".hidden.md", true}, {"a..md", true},
               {".md", false}, {"a.MD", false},      {"a.md.txt", false},
               {"md", false},  {"a.mdx", false},     {"a.", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_note_extension(c.name), c.note);
  }
}

TEST(LossyUtf8, ReplacesOnlyBrokenSequences) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"计划", "计划"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE8\xAE"
       "x",
       "\xEF\xBF\xBD"
       "x"},  // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not text
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

}  // namespace
}  // namespace inkforge::vault

#include "listing.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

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
                          "dist/z.md", "gtk_shell/s.md", ".hidden-tool/w.md", "f.MD", "g.txt",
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

// A chain of folders "d/d/d/..." below `top`, made through descriptors because its paths
// grow past what the system takes as one path. Every `side_every` levels a folder "s"
// beside the chain holds "n.md", so the walk has to come back to shallow folders.
void make_deep_chain(const std::string& top, int depth, int side_every) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 1; level <= depth; ++level) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    if (level % side_every == 0) {
      ASSERT_EQ(mkdirat(fd, "s", 0755), 0);
      close(openat(fd, "s/n.md", O_WRONLY | O_CREAT, 0644));
    }
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  close(openat(fd, "bottom.md", O_WRONLY | O_CREAT, 0644));
  close(fd);
}

// Lifts the chain up one level at a time, so no path ever gets long.
void remove_deep_chain(const std::string& top) {
  const std::string chain = top + "/d";
  const std::string lifted = top + "/lifted";
  while (std::filesystem::exists(chain + "/d")) {
    std::filesystem::remove_all(chain + "/s");
    ASSERT_EQ(rename((chain + "/d").c_str(), lifted.c_str()), 0);
    ASSERT_EQ(rmdir(chain.c_str()), 0);
    ASSERT_EQ(rename(lifted.c_str(), chain.c_str()), 0);
  }
  std::filesystem::remove_all(chain);
}

TEST_F(ListingTest, ATreeDeeperThanTheThreadsStackIsListed) {
  constexpr int kDepth = 3000;
  constexpr int kSideEvery = 700;
  make_deep_chain(vault_, kDepth, kSideEvery);

  // 64 KiB of stack: a walk that recursed once per folder would run out long before.
  struct Run {
    std::string vault;
    std::optional<Result<VaultListing>> listing;
  } run{vault_, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* r = static_cast<Run*>(arg);
                  r->listing.emplace(collect_vault_listing(r->vault));
                  return nullptr;
                },
                &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);

  ASSERT_TRUE(run.listing->ok()) << run.listing->error();
  const VaultListing& listing = run.listing->value();
  std::vector<std::string> expected_notes;
  std::vector<std::string> expected_folders;
  std::string chain;
  for (int level = 1; level <= kDepth; ++level) {
    if (level % kSideEvery == 0) {
      expected_notes.push_back(chain + "s/n.md");
      expected_folders.push_back(chain + "s");
    }
    chain += "d";
    expected_folders.push_back(chain);
    chain += "/";
  }
  expected_notes.push_back(chain + "bottom.md");
  std::sort(expected_notes.begin(), expected_notes.end());
  std::sort(expected_folders.begin(), expected_folders.end());
  EXPECT_EQ(relatives(listing), expected_notes);
  EXPECT_EQ(listing.folders, expected_folders);
  EXPECT_EQ(listing.files.back().path, vault_ + "/" + listing.files.back().relative);

  remove_deep_chain(vault_);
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

/*
 * Tests byte-limited name shortening, rescued-text storage and listing, and the search for a moved
 * note. FitName works on plain values. The TempTree fixtures write real files in a temporary
 * vault, call the commands and compare the JSON text or paths they reply. RecoveryTest also checks
 * file modes and the access-time rule of the listing. MovedNoteTest renames or removes a note
 * after taking its version.
 */
#include "recovery.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/vault/external_sync.hpp"
#include "commands/vault/note_names.hpp"
#include "commands/vault/vault_commands.hpp"
#include "document_commands.hpp"
#include "fs/testing/fs_util_testing.hpp"
#include "lib/utf8.hpp"
#include "moved_note.hpp"

namespace inkforge::documents {
namespace {

namespace fs = std::filesystem;
using storage_testing::reply_text;
using storage_testing::TempTree;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FitName, CutsTheBaseAtACharacterSoTheNameFits) {
  // Full-width brackets of three bytes each, seven three-byte characters and ".md": 3 + 21 + 3 +
  // 3.
  const std::string suffix = "（其他程序的版本）.md";  // 30 bytes
  struct Case {
    std::string base;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"计划", 255, "计划" + suffix},
      {repeat("a", 225), 255, repeat("a", 225) + suffix},
      {repeat("a", 226), 255, repeat("a", 222) + "…" + suffix},
      // 77 characters of three bytes: cut before a character, never inside one.
      {repeat("字", 77), 255, repeat("字", 74) + "…" + suffix},
      {repeat("字", 10), 40, "字字…" + suffix},
      // A suffix that cannot fit is left for the file system to refuse.
      {"计划", 20, "计划" + suffix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " / " + std::to_string(c.limit));
    // With the 30-byte suffix and limit 255, a 226-byte base leaves 225 bytes of room: 222 bytes
    // and the three-byte ellipsis. 77 three-byte characters (231 bytes) keep 74 characters (222
    // bytes) and the ellipsis. At limit 40 the 10 bytes of room hold two characters and the
    // ellipsis (9 bytes), since a third character would make 12.
    std::string name = vault::fit_name(c.base, suffix, c.limit);
    EXPECT_EQ(name, c.expected);
    EXPECT_TRUE(is_valid_utf8(name));
  }
}

class CopyNameTest : public TempTree {};

TEST_F(CopyNameTest, ACopyOfANoteWithALongNameIsWrittenUnderAShortenedName) {
  const std::string note = in_vault(repeat("长", 77) + ".md");
  write(note, "原文");
  auto copy = save_note_copy(folders(), note, "另一份", "其他程序的版本", vault_);
  ASSERT_TRUE(copy) << copy.error();
  const std::string path = copy->get<std::string>();
  const std::string name = fs::path(path).filename().string();
  EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
  // The same cut as the 77-character FitName case: 231 bytes of base beside the 30-byte suffix
  // exceed 255.
  EXPECT_EQ(name, repeat("长", 74) + "…（其他程序的版本）.md");
  EXPECT_EQ(read(path), "另一份");
  // The next copy gets the next free name, shortened the same way.
  auto second = save_note_copy(folders(), note, "第三份", "其他程序的版本", vault_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(fs::path(second->get<std::string>()).filename().string(),
            repeat("长", 73) + "…（其他程序的版本 2）.md");
}

class RecoveryTest : public TempTree {
 protected:
  std::string recovery() const { return root_ + "/data/com.velmora.inkforge/recovery"; }
  std::vector<std::string> listed() {
    std::vector<std::string> paths;
    auto list = list_recovery_files(folders());
    EXPECT_TRUE(list) << list.error();
    for (const auto& entry : *list) paths.push_back(entry["path"].get<std::string>());
    return paths;
  }
};

TEST_F(RecoveryTest, KeepsTheTextInTheProgramsOwnFolderNamedAfterTheNote) {
  struct Case {
    std::string note, starts;
  } cases[] = {
      {in_vault("分类/周记.md"), "周记（"},
      {"", "未命名（"},
      {in_vault(repeat("长", 80) + ".md"), repeat("长", 70)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    auto saved = save_recovery_copy(folders(), c.note, "没地方写的字");
    ASSERT_TRUE(saved) << saved.error();
    const std::string path = saved->get<std::string>();
    EXPECT_EQ(fs::path(path).parent_path().string(), recovery());
    const std::string name = fs::path(path).filename().string();
    // The 80-character name is 240 bytes, too long beside the time suffix, so only its first 70
    // characters are checked.
    EXPECT_EQ(name.rfind(c.starts, 0), 0u) << name;
    EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_TRUE(name.ends_with("）.md")) << name;
    EXPECT_EQ(read(path), "没地方写的字");
    // Owner read and write only, as create_private asks; the folder's 0700 is checked after the
    // loop.
    EXPECT_EQ(status(path).st_mode & 0777, 0600u);
  }
  EXPECT_EQ(status(recovery()).st_mode & 0777, 0700u);
  // Nothing went into the vault.
  EXPECT_TRUE(tree(vault_).empty());
}

TEST_F(RecoveryTest, TwoRescuesOfOneNoteInOneSecondKeepBoth) {
  auto first = save_recovery_copy(folders(), in_vault("周记.md"), "一");
  // Likely made within one second, so this one takes the numbered name; either way the paths must
  // differ and each must hold its own text.
  auto second = save_recovery_copy(folders(), in_vault("周记.md"), "二");
  ASSERT_TRUE(first && second);
  ASSERT_NE(first->get<std::string>(), second->get<std::string>());
  EXPECT_EQ(read(first->get<std::string>()), "一");
  EXPECT_EQ(read(second->get<std::string>()), "二");
}

TEST_F(RecoveryTest, AFolderThatCannotBeMadeFailsWithTheReason) {
  // A plain file at the data root makes creating the folder fail, so the reply must carry the
  // folder-creation message.
  write(root_ + "/data", "a file where the folder would be");
  EXPECT_EQ(reply_text(save_recovery_copy(folders(), in_vault("周记.md"), "字"))
                .rfind("error: 创建目录失败: ", 0),
            0u);
}

TEST_F(RecoveryTest, FilesAreListedUntilReadOrRemoved) {
  EXPECT_TRUE(listed().empty());
  auto a = save_recovery_copy(folders(), in_vault("甲.md"), "甲");
  auto b = save_recovery_copy(folders(), in_vault("乙.md"), "乙");
  ASSERT_TRUE(a && b);
  const std::string pa = a->get<std::string>(), pb = b->get<std::string>();
  EXPECT_EQ(listed(), (std::vector<std::string>{pa, pb}));
  // Opened by the user in some program: its access time passes its modification time.
  struct stat st = status(pa);
  // Access time five seconds past the modification time counts as read, so pa drops out while pb
  // stays.
  struct timespec times[2] = {{st.st_mtim.tv_sec + 5, 0}, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, pa.c_str(), times, 0), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{pb}));
  fs::remove(pb);
  EXPECT_TRUE(listed().empty());
}

class MovedNoteTest : public TempTree {
 protected:
  std::string version_of(const std::string& path) {
    auto read = read_note(folders(), path, vault_);
    EXPECT_TRUE(read) << read.error();
    return (*read)["version"].get<std::string>();
  }
  std::string found(const std::string& from, const std::string& version,
                    std::optional<std::string> hint = std::nullopt) {
    return reply_text(find_moved_note(folders(), from, vault_, version, hint));
  }
};

TEST_F(MovedNoteTest, FollowsTheSameFileWithinTheVaultOnly) {
  struct Case {
    std::string name, to;  // "" : deleted
    bool followed;
  } cases[] = {
      {"renamed in its folder", in_vault("新名.md"), true},
      {"moved to a category", in_vault("分类/子/周记.md"), true},
      {"moved to a folder the tree skips", in_vault(".trash/周记.md"), false},
      {"renamed to a name the tree does not list", in_vault("周记.txt"), false},
      {"moved out of the vault", in_outside("周记.md"), false},
      {"deleted", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(vault_);
    fs::create_directories(vault_);
    const std::string note = in_vault("周记.md");
    write(note, "原文");
    // Same bytes under another inode: matching goes by the file, so this one must not be reported.
    write(in_vault("别的.md"), "原文");  // the same bytes in another file are no match
    const std::string version = version_of(note);
    if (c.to.empty()) {
      fs::remove(note);
    } else {
      fs::create_directories(fs::path(c.to).parent_path());
      fs::rename(note, c.to);
    }
    // Only moves to places the vault listing shows are followed; the trash folder, a .txt name, a
    // place outside the vault and deletion all reply null.
    const std::string expected = c.followed ? Json{{"path", c.to}}.dump() : "null";
    EXPECT_EQ(found(note, version), expected);
    // The monitor's word where it went is taken only for the same file.
    EXPECT_EQ(found(note, version, in_vault("别的.md")), expected);
  }
}

TEST_F(MovedNoteTest, ANoteStillInPlaceOrWithoutAVaultIsNotLookedFor) {
  const std::string note = in_vault("周记.md");
  write(note, "原文");
  const std::string version = version_of(note);
  // The note is still at its path, so the reply is null.
  EXPECT_EQ(found(note, version), "null");
  fs::rename(note, in_vault("新名.md"));
  // Renamed, but with no vault to look in, the reply stays null.
  EXPECT_EQ(reply_text(find_moved_note(folders(), note, std::nullopt, version, std::nullopt)),
            "null");
  // A string that does not parse as a version also gives null.
  EXPECT_EQ(found(note, "not a version"), "null");
}

TEST_F(MovedNoteTest, AnImportedNotesLinkFollowsIt) {
  const std::string source = in_outside("外部.md");
  write(source, "外部");
  auto imported = vault::import_external_markdown(folders(), vault_, source);
  ASSERT_TRUE(imported) << imported.error();
  const std::string note = imported->get<std::string>();
  const std::string version = version_of(note);
  fs::create_directories(in_vault("分类"));
  fs::rename(note, in_vault("分类/外部.md"));
  const std::string expected = Json{{"path", in_vault("分类/外部.md")}}.dump();
  EXPECT_EQ(found(note, version), expected);
  auto record = vault::load_external_sync(vault_);
  // The external-sync record now names the new relative path and no longer the old one.
  EXPECT_NE(record.find("分类/外部.md"), nullptr);
  EXPECT_EQ(record.find("外部.md"), nullptr);
}

}  // namespace
}  // namespace inkforge::documents

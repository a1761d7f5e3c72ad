#include "write_back.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <optional>

#include "external_sync.hpp"
#include "imported_sources.hpp"
#include "testing/notes_fixture.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {
namespace {

namespace fs = std::filesystem;

std::string outcome(const Result<void>& result) {
  return result ? "ok" : "error: " + result.error();
}

std::string refused(const std::string& source) {
  return "error: " + std::string(kRefusedSourceMessage) + ": " + source;
}

dev_t device_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

class WriteBackTest : public testing::NotesFixture {
 protected:
  void TearDown() override {
    if (other_volume_) fs::remove_all(*other_volume_);
    NotesFixture::TearDown();
  }

  std::string sync_file() const { return in_vault(".inkforge-external-sync.json"); }
  std::string import(const std::string& source, const std::string& vault = "") {
    auto reply = import_external_markdown(folders(), vault.empty() ? vault_ : vault, source);
    EXPECT_TRUE(reply.ok()) << reply.error();
    return reply.ok() ? reply->get<std::string>() : std::string();
  }
  Result<void> save(const std::string& note, const std::string& text) {
    return save_note_in_vault(folders(), vault_, note, text);
  }
  bool linked(const std::string& key) const {
    return load_external_sync(vault_).find(key) != nullptr;
  }
  bool remembered(const std::string& key) const {
    return load_imported_sources(folders()).find(vault_, key) != nullptr;
  }
  bool one_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }
  // A folder on another file system than the vault, where hard links cannot reach.
  std::optional<std::string> other_volume() {
    for (const char* candidate : {"/dev/shm", "/run/shm"}) {
      if (device_of(candidate) == 0 || device_of(candidate) == device_of(vault_)) continue;
      std::string pattern = std::string(candidate) + "/ikf-write-back-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) continue;
      other_volume_ = pattern;
      return pattern;
    }
    return std::nullopt;
  }

  std::optional<std::string> other_volume_;
};

TEST_F(WriteBackTest, AHardLinkedImportStaysOneFile) {
  const std::string source = in_outside("读书笔记.md");
  write(source, "old");
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  const std::string note = import(source);
  ASSERT_TRUE(one_file(note, source));
  for (const char* text : {"new 文本", "", "again"}) {
    EXPECT_EQ(outcome(save(note, text)), "ok");
    EXPECT_EQ(read(source), text);
    EXPECT_EQ(read(note), text);
    EXPECT_TRUE(one_file(note, source));
    EXPECT_EQ(status(source).st_nlink, 2u);
    EXPECT_EQ(status(source).st_mode & 07777, 0640u);
  }
  EXPECT_EQ(tree(outside_), (std::set<std::string>{"读书笔记.md"}));  // no temporary left
  EXPECT_TRUE(linked("读书笔记.md"));
}

TEST_F(WriteBackTest, ACopiedImportGetsEachFileReplaced) {
  auto volume = other_volume();
  if (!volume) GTEST_SKIP() << "no second file system to import from";
  const std::string source = *volume + "/远处.md";
  write(source, "far away");
  const std::string note = import(source);
  ASSERT_FALSE(one_file(note, source));
  ino_t before = status(source).st_ino;
  EXPECT_EQ(outcome(save(note, "near")), "ok");
  EXPECT_EQ(read(source), "near");
  EXPECT_EQ(read(note), "near");
  EXPECT_NE(status(source).st_ino, before);  // replaced, never truncated

  // Another program changes the source while the note is not open: a save that never saw
  // that text keeps it as a copy beside the note before the source takes the note's text,
  // so the save after it has nothing left to overwrite.
  struct timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), earlier, 0), 0);
  write(source, "changed far away");
  EXPECT_EQ(outcome(save(note, "unaware")), "ok");
  EXPECT_EQ(read(in_vault("远处（其他程序的版本）.md")), "changed far away");
  EXPECT_EQ(read(source), "unaware");
  EXPECT_EQ(read(note), "unaware");
  EXPECT_TRUE(linked("远处.md"));
  EXPECT_EQ(outcome(save(note, "later")), "ok");
  EXPECT_EQ(read(in_vault("远处（其他程序的版本）.md")), "changed far away");
  EXPECT_EQ(read(source), "later");
}

TEST_F(WriteBackTest, RenamedAndMovedImportsStillWriteBack) {
  write(in_outside("a.md"), "");
  write(in_outside("b.md"), "");
  fs::create_directories(in_vault("类"));
  fs::create_directories(in_vault("归档"));
  import(in_outside("a.md"));
  import(in_outside("b.md"));
  ASSERT_TRUE(rename_note(folders(), vault_, in_vault("a.md"), "改名.md").ok());
  ASSERT_TRUE(move_note(folders(), vault_, in_vault("改名.md"), "类").ok());
  ASSERT_TRUE(move_folder(folders(), vault_, "类", "归档").ok());
  ASSERT_TRUE(move_note(folders(), vault_, in_vault("b.md"), "归档").ok());
  EXPECT_EQ(outcome(save(in_vault("归档/类/改名.md"), "A moved")), "ok");
  EXPECT_EQ(outcome(save(in_vault("归档/b.md"), "B moved")), "ok");
  EXPECT_EQ(read(in_outside("a.md")), "A moved");
  EXPECT_EQ(read(in_outside("b.md")), "B moved");
  EXPECT_FALSE(remembered("a.md"));
  EXPECT_TRUE(remembered("归档/类/改名.md"));

  // Deleting the note forgets the import in both records; the source stays.
  ASSERT_TRUE(delete_note(folders(), vault_, in_vault("归档/b.md")).ok());
  EXPECT_FALSE(remembered("归档/b.md"));
  EXPECT_FALSE(linked("归档/b.md"));
  EXPECT_EQ(read(in_outside("b.md")), "B moved");
}

TEST_F(WriteBackTest, ADeletedSourceIsMadeAgain) {
  write(in_outside("plan.md"), "old");
  const std::string note = import(in_outside("plan.md"));
  fs::remove(in_outside("plan.md"));
  EXPECT_EQ(outcome(save(note, "again")), "ok");
  EXPECT_EQ(read(in_outside("plan.md")), "again");
  EXPECT_TRUE(one_file(note, in_outside("plan.md")));
  fs::remove_all(outside_);
  EXPECT_EQ(outcome(save(note, "x")), "error: 同步源文件失败: No such file or directory");
  EXPECT_EQ(read(note), "x");
}

// A source folder that cannot take a temporary file (here: the temporary name would be too
// long) fails the save and leaves both names on the old file.
TEST_F(WriteBackTest, NoTemporaryBesideTheSourceChangesNothing) {
  const std::string source = in_outside(std::string(240, 'n') + ".md");
  write(source, "old");
  const std::string note = import(source);
  EXPECT_EQ(outcome(save(note, "new")), "error: 同步源文件失败: File name too long");
  EXPECT_EQ(read(source), "old");
  EXPECT_EQ(read(note), "old");
  EXPECT_TRUE(one_file(note, source));
}

TEST_F(WriteBackTest, NothingToDoOrNoteNotPlaced) {
  write(in_vault("a.md"), "");
  write(in_vault("A.md"), "");
  struct Case {
    std::string note, result;
  } cases[] = {
      {in_vault("a.md"), "ok"},
      {in_vault("new/n.md"), "ok"},
      {in_outside("o.md"), "error: 笔记不在当前笔记库内"},
  };
  fs::create_directories(in_vault("new"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(outcome(save(c.note, "x")), c.result);
    EXPECT_EQ(read(c.note), "x");  // the note is written either way
  }
  EXPECT_FALSE(present(sync_file()));  // no record is created by a save

  // Keys are exact: a link keyed a.md is not the note A.md.
  write(in_outside("a-src.md"), "source");
  ASSERT_TRUE(add_sync_link(vault_, "a.md", in_outside("a-src.md")));
  EXPECT_EQ(outcome(save(in_vault("A.md"), "x")), "ok");
  EXPECT_EQ(read(in_outside("a-src.md")), "source");
  EXPECT_EQ(outcome(save_note_in_vault(folders(), in_root("gone"), in_vault("a.md"), "x")),
            "error: 笔记目录不存在: " + in_root("gone"));
}

// The listing enters folder links, so the page saves a note in V/linked (leading outside)
// as V/linked/n.md: it is placed by the paths as given, not by where the link leads.
TEST_F(WriteBackTest, ANoteInALinkedFolderSavesWithoutAFailure) {
  write(in_outside("elsewhere/n.md"), "");
  write(in_outside("elsewhere/sub/m.md"), "");
  link(in_outside("elsewhere"), in_vault("linked"));
  struct Case {
    std::string note, result;
  } cases[] = {
      {in_vault("linked/n.md"), "ok"},
      {in_vault("linked/./n.md"), "ok"},
      {in_vault("linked/new.md"), "ok"},
      // ".." on the way is no listed path, and the canonical note lies outside.
      {in_vault("linked/sub/../n.md"), "error: 笔记不在当前笔记库内"},
      {in_outside("elsewhere/n.md"), "error: 笔记不在当前笔记库内"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(outcome(save(c.note, "x")), c.result);
    EXPECT_EQ(read(c.note), "x");
  }
  EXPECT_FALSE(present(sync_file()));
}

// Records that would send a save somewhere this user never imported from: the target stays
// as it was, the note is saved, its link is dropped and later saves are plain note saves.
TEST_F(WriteBackTest, HostileRecordsAreRefused) {
  struct Case {
    std::string label;
    std::string key;     // the note saved
    std::string source;  // what the vault's record names
    std::string target;  // the file that must stay unchanged
    std::function<void()> prepare;
  } cases[] = {
      {"a link named .md to a file outside", "a.md", in_outside("innocent.md"),
       in_outside("profile"),
       [&] {
         write(in_vault("a.md"), "note");
         link(in_outside("profile"), in_outside("innocent.md"));
       }},
      {"a path into the vault", "a.md", in_vault("b.md"), in_vault("b.md"),
       [&] { write(in_vault("a.md"), "note"); }},
      {"a path to another user's folder", "a.md", in_root("home/other/notes.md"),
       in_root("home/other/notes.md"), [&] { write(in_vault("a.md"), "note"); }},
      {"a record copied from another vault", "s.md", in_outside("s.md"), in_outside("s.md"),
       [&] {
         fs::create_directories(in_root("w"));
         write(in_outside("s.md"), "keep");
         import(in_outside("s.md"), in_root("w"));
         fs::copy_file(in_root("w/.inkforge-external-sync.json"), sync_file());
         write(in_vault("s.md"), "note");
       }},
      {"a source replaced by a link after import", "s.md", in_outside("s.md"),
       in_outside("profile"),
       [&] {
         write(in_outside("s.md"), "imported");
         import(in_outside("s.md"));
         fs::remove(in_outside("s.md"));
         link(in_outside("profile"), in_outside("s.md"));
       }},
      {"a source replaced by a second name of another file", "s.md", in_outside("s.md"),
       in_outside("profile"),
       [&] {
         write(in_outside("s.md"), "imported");
         import(in_outside("s.md"));
         fs::remove(in_outside("s.md"));
         ASSERT_EQ(::link(in_outside("profile").c_str(), in_outside("s.md").c_str()), 0);
       }},
      {"a record naming another source for an imported note", "s.md", in_outside("other.md"),
       in_outside("other.md"),
       [&] {
         write(in_outside("s.md"), "imported");
         import(in_outside("s.md"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(vault_);
    fs::remove_all(outside_);
    fs::remove_all(in_root("config"));
    fs::remove_all(in_root("w"));
    fs::create_directories(vault_);
    write(in_outside("profile"), "keep");
    write(in_outside("other.md"), "keep");
    write(in_vault("b.md"), "keep");
    write(in_root("home/other/notes.md"), "keep");
    c.prepare();
    ASSERT_TRUE(add_sync_link(vault_, c.key, c.source));
    const std::string before = read(c.target);

    EXPECT_EQ(outcome(save(in_vault(c.key), "saved")), refused(c.source));
    EXPECT_EQ(read(c.target), before);
    EXPECT_EQ(read(in_vault(c.key)), "saved");
    EXPECT_FALSE(linked(c.key));
    EXPECT_FALSE(remembered(c.key));
    EXPECT_EQ(outcome(save(in_vault(c.key), "later")), "ok");
    EXPECT_EQ(read(c.target), before);
  }
}

}  // namespace
}  // namespace inkforge::vault

#include "import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "containment.hpp"
#include "external_sync.hpp"
#include "imported_sources.hpp"
#include "testing/notes_fixture.hpp"
#include "vault_commands.hpp"
#include "write_back.hpp"

namespace inkforge::vault {
namespace {

dev_t device_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

class ImportTest : public testing::NotesFixture {
 protected:
  void TearDown() override {
    if (other_volume_) std::filesystem::remove_all(*other_volume_);
    NotesFixture::TearDown();
  }

  std::map<std::string, std::string> links() const {
    std::map<std::string, std::string> out;
    for (const auto& [note, source] : load_external_sync(vault_).links) out[note] = source;
    return out;
  }

  std::string import_ok(const std::string& source) {
    auto reply = import_external_markdown(folders(), vault_, source);
    EXPECT_TRUE(reply.ok()) << reply.error();
    return reply.ok() ? reply->get<std::string>() : std::string();
  }

  // A folder on another file system than the vault, where hard links cannot reach.
  std::optional<std::string> other_volume() {
    for (const char* candidate : {"/dev/shm", "/run/shm", "/run/user/0"}) {
      if (device_of(candidate) == 0 || device_of(candidate) == device_of(vault_)) continue;
      std::string pattern = std::string(candidate) + "/ikf-import-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) continue;
      other_volume_ = pattern;
      return pattern;
    }
    return std::nullopt;
  }

  std::optional<std::string> other_volume_;
};

TEST_F(ImportTest, HardLinksTheFileAndRecordsItsLink) {
  const std::string source = in_outside("资料/读书笔记.md");
  write(source, "# 读书\n");
  EXPECT_EQ(import_ok(source), in_vault("读书笔记.md"));
  EXPECT_EQ(inode(in_vault("读书笔记.md")), inode(source));
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"读书笔记.md", source}}));

  // Again: the note it already has, nothing new.
  EXPECT_EQ(import_ok(source), in_vault("读书笔记.md"));
  auto listing = list_vault_files(vault_);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ((*listing)["files"].size(), 1u);

  // This user's own record of the import: which file the source is, and that the note is
  // a second name of it.
  auto vault = canonical_vault_dir(vault_);
  ASSERT_TRUE(vault.ok());
  ImportedSources imports = load_imported_sources(folders());
  ASSERT_EQ(imports.entries.size(), 1u);
  const ImportedSource& entry = imports.entries[0];
  EXPECT_EQ(entry.vault, *vault);
  EXPECT_EQ(entry.note, "读书笔记.md");
  EXPECT_EQ(entry.source, source);
  EXPECT_EQ(entry.id.inode, inode(source));
  EXPECT_TRUE(entry.hard_link);
  EXPECT_FALSE(present(in_vault(std::string(kImportedSourcesFileName))));

  // A save through the vault reaches the outside file.
  ASSERT_TRUE(save_note_in_vault(folders(), vault_, in_vault("读书笔记.md"), "changed").ok());
  EXPECT_EQ(read(source), "changed");
}

TEST_F(ImportTest, RecordsTheSourcesCanonicalPath) {
  write(in_outside("x.md"), "");
  link(in_outside("x.md"), (root() / "source-link.md").string());
  auto reply =
      import_external_markdown(folders(), vault_, (root() / "v/../source-link.md").string());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, Json(in_vault("x.md")));
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"x.md", in_outside("x.md")}}));
}

TEST_F(ImportTest, ChoosesTheNextFreeNameAtTheRoot) {
  write(in_vault("类/读书笔记.md"), "a category note does not block the root name");
  std::filesystem::create_directories(in_vault("计划.md"));  // neither a note nor free
  for (const char* rel : {"一/读书笔记.md", "二/读书笔记.md", "三/读书笔记.md", "p/计划.md"}) {
    write(in_outside(rel), rel);
  }
  EXPECT_EQ(import_ok(in_outside("一/读书笔记.md")), in_vault("读书笔记.md"));
  EXPECT_EQ(import_ok(in_outside("二/读书笔记.md")), in_vault("读书笔记-1.md"));
  EXPECT_EQ(import_ok(in_outside("三/读书笔记.md")), in_vault("读书笔记-2.md"));
  EXPECT_EQ(import_ok(in_outside("p/计划.md")), in_vault("计划-1.md"));
  EXPECT_EQ(read(in_vault("读书笔记-2.md")), "三/读书笔记.md");
}

// The name's place holds a link to nowhere outside the vault: writing the note there would
// create a file outside it.
TEST_F(ImportTest, ADanglingLinkInTheNamesPlaceIsPassedOver) {
  write(in_outside("src/笔记.md"), "text");
  link(in_outside("escaped.md"), in_vault("笔记.md"));
  EXPECT_EQ(import_ok(in_outside("src/笔记.md")), in_vault("笔记-1.md"));
  EXPECT_FALSE(present(in_outside("escaped.md")));
}

// Two outside files whose names differ only in letter case are two files here.
TEST_F(ImportTest, LetterCaseKeepsSourcesApart) {
  write(in_outside("Plan.md"), "upper");
  write(in_outside("plan.md"), "lower");
  EXPECT_EQ(import_ok(in_outside("Plan.md")), in_vault("Plan.md"));
  EXPECT_EQ(import_ok(in_outside("plan.md")), in_vault("plan.md"));
  EXPECT_EQ(import_ok(in_outside("plan.md")), in_vault("plan.md"));
  EXPECT_EQ(read(in_vault("Plan.md")), "upper");
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"Plan.md", in_outside("Plan.md")},
                                                         {"plan.md", in_outside("plan.md")}}));
}

TEST_F(ImportTest, NameBase) {
  struct Case {
    std::string source, base;
  } cases[] = {
      {"/o/读书笔记.MARKDOWN", "读书笔记"},
      {"/o/  blank .md", "blank"},
      {"/o/a:b<c>d\"e\\f|g?h*.md", "abcdefgh"},
      {"/o/ : b :.md", " b "},  // blanks the deletion leaves at the ends stay
      {"/o/ :: .md", "未命名"},
      {"/o/***.md", "未命名"},
      {"/o/a.b.md", "a.b"},
      {"/o/.md", ".md"},
      {"/o/bad\xff.md", "未命名"},
      // Controls and direction characters from outside are dropped.
      {"/o/abc\u202eDM.exe.md", "abcDM.exe"},
      {"/o/\ufeff\u2067 a\tb\r\n.md", "ab"},
      {"/o/x\x1b[1m\u0085y.md", "x[1my"},
      {"/o/\u202a\u202c.md", "未命名"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(import_name_base(c.source), c.base);
  }
  write(in_outside("  读书笔记.MARKDOWN"), "");
  EXPECT_EQ(import_ok(in_outside("  读书笔记.MARKDOWN")), in_vault("读书笔记.md"));
}

TEST_F(ImportTest, AFileInsideTheVaultIsOpenedWhereItIs) {
  write(in_vault("b/c.md"), "");
  EXPECT_EQ(import_ok(in_vault("b/../b/c.md")), in_vault("b/c.md"));
  EXPECT_FALSE(present(in_vault(".inkforge-external-sync.json")));
}

TEST_F(ImportTest, Refusals) {
  write(in_outside("notes.txt"), "");
  std::filesystem::create_directories(in_outside("folder.md"));
  const std::string nul = in_outside(std::string("x\0.md", 5));
  // Files named .md that are no text: a picture's first bytes, UTF-16, bytes that are not
  // UTF-8.
  write(in_outside("picture.md"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  write(in_outside("utf16.md"), std::string("\xff\xfe#\0 \0a\0", 8));
  write(in_outside("latin1.md"), "caf\xe9");
  const std::string not_text = "只能导入 UTF-8 文本的 Markdown 文件，该文件不是文本: ";
  struct Case {
    std::string vault, source, error;
  } cases[] = {
      {in_vault("missing"), in_outside("notes.txt"), "笔记目录不存在: " + in_vault("missing")},
      {vault_, in_outside("notes.txt"), "只能导入 Markdown 文件"},
      {vault_, in_outside("missing.md"), "源文件无效: No such file or directory"},
      {vault_, nul, "源文件无效: path contains a NUL character"},
      {vault_, in_outside("folder.md"), "文件不存在: " + in_outside("folder.md")},
      {vault_, in_outside("picture.md"), not_text + in_outside("picture.md")},
      {vault_, in_outside("utf16.md"), not_text + in_outside("utf16.md")},
      {vault_, in_outside("latin1.md"), not_text + in_outside("latin1.md")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto reply = import_external_markdown(folders(), c.vault, c.source);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_TRUE(std::filesystem::is_empty(vault_));
}

TEST_F(ImportTest, AStaleLinkIsPassedOverAndReplaced) {
  write(in_outside("读书笔记.md"), "");
  write(in_outside("other/x.md"), "");
  ASSERT_EQ(import_ok(in_outside("读书笔记.md")), in_vault("读书笔记.md"));
  std::filesystem::remove(in_vault("读书笔记.md"));  // by another program
  EXPECT_EQ(import_ok(in_outside("读书笔记.md")), in_vault("读书笔记.md"));
  EXPECT_EQ(links(),
            (std::map<std::string, std::string>{{"读书笔记.md", in_outside("读书笔记.md")}}));

  // The stale entry is under the key the next import takes: it now names the new source.
  std::filesystem::remove(in_vault("读书笔记.md"));
  write(in_outside("二/读书笔记.md"), "");
  EXPECT_EQ(import_ok(in_outside("二/读书笔记.md")), in_vault("读书笔记.md"));
  EXPECT_EQ(links(),
            (std::map<std::string, std::string>{{"读书笔记.md", in_outside("二/读书笔记.md")}}));
}

TEST_F(ImportTest, AnExistingFileIsNeverWrittenOver) {
  write(in_outside("a.md"), "source A");
  write(in_vault("taken.md"), "another import's note");
  auto placed = place_imported_note(in_outside("a.md"), in_vault("taken.md"));
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_FALSE(*placed);
  EXPECT_EQ(read(in_vault("taken.md")), "another import's note");
}

TEST_F(ImportTest, CopiesAcrossFileSystems) {
  auto volume = other_volume();
  if (!volume) GTEST_SKIP() << "no second file system to import from";
  const std::string source = *volume + "/远处.md";
  write(source, "far away");
  EXPECT_EQ(import_ok(source), in_vault("远处.md"));
  EXPECT_NE(inode(in_vault("远处.md")), inode(source));
  EXPECT_EQ(read(in_vault("远处.md")), "far away");
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"远处.md", source}}));
  ImportedSources imports = load_imported_sources(folders());
  ASSERT_EQ(imports.entries.size(), 1u);
  EXPECT_FALSE(imports.entries[0].hard_link);

  // The copy never replaces a file that took the name first.
  write(in_vault("taken.md"), "linked note of another import");
  auto placed = place_imported_note(source, in_vault("taken.md"));
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_FALSE(*placed);
  EXPECT_EQ(read(in_vault("taken.md")), "linked note of another import");

  write(*volume + "/bad.md", "\xff\xfe");
  auto reply = import_external_markdown(folders(), vault_, *volume + "/bad.md");
  ASSERT_FALSE(reply.ok());
  // Refused before the copy, with the message a hard-linked import gets too.
  EXPECT_EQ(reply.error(),
            "只能导入 UTF-8 文本的 Markdown 文件，该文件不是文本: " + *volume + "/bad.md");
  EXPECT_FALSE(present(in_vault("bad.md")));
}

TEST_F(ImportTest, AFailedLinkRecordIsReportedAndReleasesTheKey) {
  write(in_outside("x.md"), "");
  std::filesystem::create_directories(in_vault(".inkforge-external-sync.json"));
  auto reply = import_external_markdown(folders(), vault_, in_outside("x.md"));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "保存外部同步配置失败: Is a directory");
  EXPECT_TRUE(present(in_vault("x.md")));  // the note stays, without its link
  EXPECT_FALSE(InFlightImports::instance().contains(import_guard_key(vault_, in_outside("x.md"))));
}

TEST(ImportGuardKey, JoinsBothMatchKeys) {
  EXPECT_EQ(import_guard_key(" \"/home/u/Vault\" ", "/o/Plan.MD"), "/home/u/Vault|/o/Plan.MD");
}

// While another import of the same file into the same vault runs, this one waits and then
// answers with that import's note instead of making a second one.
TEST_F(ImportTest, ASecondImportOfTheSameFileWaitsForTheFirst) {
  const std::string source = in_outside("same.md");
  write(source, "");
  const std::string key = import_guard_key(vault_, source);
  InFlightImports& imports = InFlightImports::instance();
  ASSERT_TRUE(imports.try_add(key));

  CommandResult waiting = Error{"not run"};
  std::thread second([&] { waiting = import_external_markdown(folders(), vault_, source); });
  // What the first import does, then it lets go of the key.
  ASSERT_EQ(::link(source.c_str(), in_vault("same.md").c_str()), 0);
  ASSERT_TRUE(add_sync_link(vault_, "same.md", source).ok());
  imports.remove(key);
  second.join();

  ASSERT_TRUE(waiting.ok()) << waiting.error();
  EXPECT_EQ(*waiting, Json(in_vault("same.md")));
  EXPECT_FALSE(present(in_vault("same-1.md")));
  EXPECT_FALSE(imports.contains(key));
}

// A body that throws still lets go of the key, so the next import of the file goes ahead
// instead of waiting on it forever.
TEST_F(ImportTest, AnImportThatThrowsReleasesItsKey) {
  const std::string source = in_outside("throws.md");
  write(source, "# t");
  const std::string key = import_guard_key(vault_, source);
  ImportBody throwing = [](const std::string&, const std::string&,
                           const std::string&) -> Result<std::string> {
    throw std::runtime_error("disk went away");
  };
  EXPECT_THROW(import_external_markdown(vault_, source, throwing), std::runtime_error);
  EXPECT_FALSE(InFlightImports::instance().contains(key));

  auto reply = import_external_markdown(folders(), vault_, source);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, Json(in_vault("throws.md")));
}

}  // namespace
}  // namespace inkforge::vault

#include "document_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <set>

#include "commands/vault/external_sync.hpp"
#include "commands/vault/imported_sources.hpp"
#include "commands/vault/vault_commands.hpp"
#include "commands/vault/write_back.hpp"
#include "fs/testing/fs_util_testing.hpp"
#include "lib/app_identity.hpp"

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
      {"# 标题\r\n正文\n", "\"# 标题\\r\\n正文\\n\"", "\"IyDmoIfpopgNCuato+aWhwo=\""},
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

// With the most bytes it takes, a read refuses a larger file on its size, before reading.
TEST_F(ReadFileTest, AFileOverTheGivenSizeIsRefusedUnread) {
  write(in_vault("n.txt"), std::string(3 * 1024 * 1024, 'x'));
  struct Case {
    std::optional<std::uint64_t> max;
    std::string reply_start;
  } cases[] = {
      {std::nullopt, "\"xxx"},
      {3 * 1024 * 1024, "\"xxx"},
      {3 * 1024 * 1024 - 1, "error: 文件过大：超过 3 MB，无法整理。"},
      {2 * 1024 * 1024, "error: 文件过大：超过 2 MB，无法整理。"},
      {5 * 1024 * 1024 / 2, "error: 文件过大：超过 2.5 MB，无法整理。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max ? std::to_string(*c.max) : "none");
    EXPECT_TRUE(reply_text(read_file(in_vault("n.txt"), c.max)).starts_with(c.reply_start));
    std::string binary = reply_text(read_binary_file(in_vault("n.txt"), c.max));
    if (c.reply_start.starts_with("error")) {
      EXPECT_EQ(binary, c.reply_start);
    } else {
      EXPECT_TRUE(binary.starts_with("\"eHh4"));
    }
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

  // A note outside the given vault is refused before anything of it is written.
  EXPECT_EQ(reply_text(write_file(folders(), in_outside("x.md"), "x", vault_)),
            "error: 笔记不在当前笔记库内");
  EXPECT_FALSE(present(in_outside("x.md")));

  fs::remove(sync_file());
  EXPECT_EQ(reply_text(write_file(folders(), in_vault("plain.md"), "p", vault_)), "null");
  EXPECT_FALSE(present(sync_file()));

  // A note the listing shows inside a linked folder saves without a failure.
  fs::create_directories(in_outside("elsewhere"));
  link(in_outside("elsewhere"), in_vault("linked"));
  EXPECT_EQ(reply_text(write_file(folders(), in_vault("linked/n.md"), "n", vault_)), "null");
  EXPECT_EQ(read(in_outside("elsewhere/n.md")), "n");
}

// A path outside the vault is refused before the file or any folder on its way is made;
// the notes the listing shows, linked folders included, are written as before.
TEST_F(WriteFileTest, ANoteOutsideTheVaultIsRefusedBeforeAnythingIsMade) {
  fs::create_directories(in_outside("elsewhere"));
  link(in_outside("elsewhere"), in_vault("linked"));
  struct Case {
    std::string path;
    std::string error;       // "" when it is written
    std::string first_made;  // what must not be there after a refusal
  } cases[] = {
      {in_outside("new/deep/x.md"), "笔记不在当前笔记库内", in_outside("new")},
      {in_vault("../escape/x.md"), "笔记不在当前笔记库内", in_outside("../escape")},
      {in_vault("zz/../../escape2/x.md"), "笔记不在当前笔记库内", in_vault("zz")},
      {in_vault("linked/../out2/x.md"), "笔记不在当前笔记库内", in_outside("../out2")},
      {"relative/x.md", "笔记不在当前笔记库内", "relative"},
      {in_vault("a/b/new.md"), "", ""},
      {in_vault("linked/n.md"), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = reply_text(write_file(folders(), c.path, "text", vault_));
    if (c.error.empty()) {
      EXPECT_EQ(reply, "null");
      EXPECT_EQ(read(c.path), "text");
    } else {
      EXPECT_EQ(reply, "error: " + c.error);
      EXPECT_FALSE(present(c.path));
      EXPECT_FALSE(present(c.first_made)) << c.first_made;
    }
  }
}

TEST_F(WriteFileTest, PathsPastTheSystemsLimitsAreRefusedBeforeAnyFolderIsMade) {
  const std::string deep = in_vault(std::string("a/") + std::string(PATH_MAX, 'b') + "/n.md");
  const std::string long_name = in_vault("new/" + std::string(NAME_MAX + 1, 'n') + ".md");
  for (const std::string& path : {deep, long_name}) {
    SCOPED_TRACE(path.size());
    EXPECT_EQ(reply_text(write_file(folders(), path, "x", vault_)),
              "error: 写入失败: File name too long");
  }
  EXPECT_FALSE(present(in_vault("a")));
  EXPECT_FALSE(present(in_vault("new")));
}

// The open note's commands, with the files changed behind the program's back between the
// read and the save.
class NoteVersionTest : public TempTree {
 protected:
  Json reply(const CommandResult& result) {
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? *result : Json();
  }
  std::string version_of(const std::string& note) {
    return reply(read_note(folders(), note, vault_))["version"].get<std::string>();
  }
  std::string state_of(const Json& r) { return r.value("state", std::string()); }
  // A fresh vault holding one note imported from `source` ("导入时"), kept as a copy when
  // `copied`, as an import onto another file system makes it. "" when the import failed.
  std::string fresh_import(const std::string& source, bool copied) {
    fs::remove_all(vault_);
    fs::remove_all(outside_);
    fs::remove_all(in_root("config"));
    fs::create_directories(vault_);
    write(source, "导入时");
    auto imported = vault::import_external_markdown(folders(), vault_, source);
    EXPECT_TRUE(imported.ok()) << imported.error();
    if (!imported.ok()) return "";
    const std::string note = imported->get<std::string>();
    if (copied) {
      fs::remove(note);
      write(note, "导入时");
    }
    return note;
  }
};

TEST_F(NoteVersionTest, ASaveNeverOverwritesWhatChangedOnDisk) {
  struct Case {
    std::string label;
    std::function<void(const std::string& note)> outside;
    std::string state;                  // of check_note and of the save
    std::set<std::string> vault_after;  // "-": the vault folder itself is gone
  } cases[] = {
      {"nothing changed", [](const std::string&) {}, "same", {"n.md"}},
      {"rewritten in place",
       [&](const std::string& n) { write(n, "另一个程序写的更长的内容"); },
       "changed",
       {"n.md"}},
      {"replaced through a rename",
       [&](const std::string& n) {
         write(n + ".new", "x");
         fs::rename(n + ".new", n);
       },
       "changed",
       {"n.md"}},
      {"deleted", [](const std::string& n) { fs::remove(n); }, "missing", {}},
      {"renamed",
       [&](const std::string& n) { fs::rename(n, in_vault("改名.md")); },
       "missing",
       {"改名.md"}},
      {"vault folder renamed",
       [&](const std::string&) { fs::rename(vault_, in_root("moved")); },
       "vaultMissing",
       {"-"}},
      {"vault folder removed",
       [&](const std::string&) { fs::remove_all(vault_); },
       "vaultMissing",
       {"-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(vault_);
    fs::remove_all(in_root("moved"));
    fs::create_directories(vault_);
    const std::string note = in_vault("n.md");
    write(note, "原文");
    Json opened = reply(read_note(folders(), note, vault_));
    EXPECT_EQ(opened["content"], "原文");
    const std::string version = opened["version"].get<std::string>();
    c.outside(note);
    const std::string on_disk = present(note) ? read(note) : "";

    EXPECT_EQ(state_of(reply(check_note(folders(), note, vault_, version))), c.state);
    Json saved = reply(save_note(folders(), note, "页面的文字", vault_, version));
    if (c.state == "same") {
      EXPECT_EQ(state_of(saved), "saved");
      EXPECT_EQ(read(note), "页面的文字");
      EXPECT_EQ(saved["writeBackError"], nullptr);
      EXPECT_EQ(state_of(reply(check_note(folders(), note, vault_, saved["version"]))), "same");
    } else {
      EXPECT_EQ(state_of(saved), c.state);
      EXPECT_EQ(present(note) ? read(note) : "", on_disk);
    }
    if (c.vault_after.count("-")) {
      EXPECT_FALSE(present(vault_));
    } else {
      std::set<std::string> names = tree(vault_);
      EXPECT_EQ(names, c.vault_after);
    }
  }
}

TEST_F(NoteVersionTest, WritingBackWhenTheUserSaysSoAndCopiesUnderFreeNames) {
  const std::string note = in_vault("类/计划.md");
  write(note, "x");
  fs::remove_all(in_vault("类"));
  // Told to write it back: the note and its folder are made again.
  Json saved = reply(save_note(folders(), note, "写回", vault_, std::nullopt));
  EXPECT_EQ(state_of(saved), "saved");
  EXPECT_EQ(read(note), "写回");
  // Never a vault folder, though.
  fs::remove_all(vault_);
  EXPECT_EQ(state_of(reply(save_note(folders(), note, "y", vault_, std::nullopt))), "vaultMissing");
  EXPECT_FALSE(present(vault_));
  EXPECT_EQ(reply_text(save_note_copy(folders(), note, "y", "我的版本", vault_)),
            "error: 写入失败: 笔记库文件夹已不存在");
  EXPECT_FALSE(present(vault_));

  fs::create_directories(vault_);
  write(note, "原文");
  EXPECT_EQ(reply(save_note_copy(folders(), note, "一", "其他程序的版本", vault_)),
            in_vault("类/计划（其他程序的版本）.md"));
  EXPECT_EQ(reply(save_note_copy(folders(), note, "二", "其他程序的版本", vault_)),
            in_vault("类/计划（其他程序的版本 2）.md"));
  EXPECT_EQ(read(in_vault("类/计划（其他程序的版本）.md")), "一");
  EXPECT_EQ(read(in_vault("类/计划（其他程序的版本 2）.md")), "二");
  EXPECT_EQ(read(note), "原文");
}

// The label is part of the copy's file name: a label that would make another path, or a name
// the tree cannot show, is refused, and a copy is made only beside a note in the vault.
TEST_F(NoteVersionTest, ACopysLabelIsOneNameAndTheCopyStaysInTheVault) {
  const std::string note = in_vault("类/计划.md");
  write(note, "原文");
  const std::string separators = "副本名称不能包含 / 或 \\";
  const std::string controls = "文件名不能包含控制字符或文字方向控制符";
  struct Case {
    std::string path, label, error;
  } cases[] = {
      {note, "/../../../../escape", separators},
      {note, "a/b", separators},
      {note, "..\\x", separators},
      {note, "第一行\n第二行", controls},
      {note, "abc\u202eDM.exe", controls},
      {note, "\u200b", controls},
      {in_outside("计划.md"), "我的版本", "笔记不在当前笔记库内"},
      {in_vault("../elsewhere/计划.md"), "我的版本", "笔记不在当前笔记库内"},
  };
  const auto before = tree(root_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.label);
    EXPECT_EQ(reply_text(save_note_copy(folders(), c.path, "副本", c.label, vault_)),
              "error: " + c.error);
  }
  EXPECT_EQ(tree(root_), before);
  EXPECT_EQ(reply(save_note_copy(folders(), note, "副本", "..", vault_)),
            in_vault("类/计划（..）.md"));
}

// Another editor saves an imported note's source by writing a new file and renaming it over
// the old one; the source is still this user's file.
TEST_F(NoteVersionTest, ASourceReplacedByAnotherEditorIsTakenInThenWrittenBackTo) {
  for (bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied import" : "hard-linked import");
    const std::string source = in_outside("读书.md");
    const std::string note = fresh_import(source, copied);
    ASSERT_FALSE(note.empty());
    const std::string version = version_of(note);

    write(source + ".tmp", "另一个编辑器保存的文字");
    fs::rename(source + ".tmp", source);

    Json checked = reply(check_note(folders(), note, vault_, version));
    EXPECT_EQ(state_of(checked), "changed");
    EXPECT_EQ(read(note), "另一个编辑器保存的文字");
    EXPECT_EQ(read(source), "另一个编辑器保存的文字");
    // The other editor's next file exists before the save below frees the pair's old file:
    // otherwise it may get that file's inode number, which the record still trusts.
    write(source + ".tmp", "又一次在别处保存");
    // The page reloads and saves on: the source receives the text, the link stays.
    Json saved = reply(save_note(folders(), note, "之后的修改", vault_, checked["version"]));
    EXPECT_EQ(state_of(saved), "saved");
    EXPECT_EQ(saved["writeBackError"], nullptr);
    EXPECT_EQ(read(source), "之后的修改");
    EXPECT_NE(vault::load_external_sync(vault_).find("读书.md"), nullptr);

    // A save that does not know the replacement keeps the other editor's text.
    fs::rename(source + ".tmp", source);
    Json blind = reply(save_note(folders(), note, "盲存", vault_, std::nullopt));
    EXPECT_EQ(state_of(blind), "saved");
    EXPECT_EQ(blind["writeBackError"], std::string(vault::kReplacedSourceMessage) + ": " + source);
    EXPECT_EQ(read(source), "又一次在别处保存");
    EXPECT_EQ(read(note), "盲存");

    // A source deleted outside changes nothing the page shows; the next save makes it again.
    const std::string before = version_of(note);
    fs::remove(source);
    EXPECT_EQ(state_of(reply(check_note(folders(), note, vault_, before))), "same");
    EXPECT_EQ(state_of(reply(save_note(folders(), note, "再存", vault_, before))), "saved");
    EXPECT_EQ(read(source), "再存");
  }
}

// The source changed while its note was not open (the program closed, another note open):
// no monitor saw it, so the note's text is not the source's. Opening the note hands back a
// version that the first check finds changed; the check takes the source's text in, and
// the saves after it write back to the source.
TEST_F(NoteVersionTest, ASourceChangedWhileItsNoteWasNotOpenIsTakenInAtTheFirstCheck) {
  struct Case {
    std::string label;
    bool copied;
    bool renamed_over;  // else rewritten in place
    std::string opened_text;
    std::string check;
  } cases[] = {
      {"hard-linked, replaced by a rename", false, true, "导入时", "changed"},
      // One file under both names: the note is read with the new text at once.
      {"hard-linked, rewritten in place", false, false, "关着时别处改的", "same"},
      {"copied, replaced by a rename", true, true, "导入时", "changed"},
      {"copied, rewritten in place", true, false, "导入时", "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = in_outside("读书.md");
    const std::string note = fresh_import(source, c.copied);
    ASSERT_FALSE(note.empty());
    // Some time passes before the other program's change.
    struct timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), earlier, 0), 0);
    if (c.renamed_over) {
      write(source + ".tmp", "关着时别处改的");
      fs::rename(source + ".tmp", source);
    } else {
      std::ofstream(source, std::ios::binary | std::ios::trunc) << "关着时别处改的";
    }

    Json opened = reply(read_note(folders(), note, vault_));
    EXPECT_EQ(opened["content"], c.opened_text);
    Json checked = reply(check_note(folders(), note, vault_, opened["version"]));
    EXPECT_EQ(state_of(checked), c.check);
    EXPECT_EQ(read(note), "关着时别处改的");
    EXPECT_EQ(read(source), "关着时别处改的");
    const Json& version = c.check == "same" ? opened["version"] : checked["version"];
    Json saved = reply(save_note(folders(), note, "之后的修改", vault_, version));
    EXPECT_EQ(state_of(saved), "saved");
    EXPECT_EQ(saved["writeBackError"], nullptr);
    EXPECT_EQ(read(source), "之后的修改");
    // In step again: the next open hands back a version the check finds the same.
    EXPECT_EQ(state_of(reply(check_note(folders(), note, vault_, version_of(note)))), "same");
  }
}

// While the note is closed a sync tool writes the vault's note and another editor the source:
// both changed since they last agreed. The note takes the source's text and its own is kept
// beside it; with only the source changed, nothing is copied.
TEST_F(NoteVersionTest, AnImportChangedOnBothSidesKeepsBothTexts) {
  auto replace = [&](const std::string& path, const std::string& text) {
    write(path + ".tmp", text);
    fs::rename(path + ".tmp", path);
  };
  auto back_a_minute = [](const std::string& path) {
    struct timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), earlier, 0), 0);
  };
  struct Case {
    std::string label;
    bool copied;
    bool note_first;  // the vault's note written before the source, else after it
    bool note_changed;
  } cases[] = {
      {"hard-linked, the note first", false, true, true},
      {"copied, the note first", true, true, true},
      {"copied, the source first", true, false, true},
      {"copied, only the source", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = in_outside("读书.md");
    const std::string note = fresh_import(source, c.copied);
    ASSERT_FALSE(note.empty());
    if (c.note_first && c.note_changed) {
      replace(note, "同步工具带来的文字");
      back_a_minute(note);
    }
    replace(source, "另一个编辑器的文字");
    if (!c.note_first) {
      back_a_minute(source);
      if (c.note_changed) replace(note, "同步工具带来的文字");
    }

    Json opened = reply(read_note(folders(), note, vault_));
    Json checked = reply(check_note(folders(), note, vault_, opened["version"]));
    EXPECT_EQ(state_of(checked), "changed");
    EXPECT_EQ(read(note), "另一个编辑器的文字");
    EXPECT_EQ(read(source), "另一个编辑器的文字");
    const std::string copy = in_vault("读书（笔记库中的版本）.md");
    if (c.note_changed) {
      EXPECT_EQ(checked["otherCopies"], Json::array({copy}));
      EXPECT_EQ(read(copy), "同步工具带来的文字");
    } else {
      EXPECT_FALSE(checked.contains("otherCopies"));
      EXPECT_FALSE(present(copy));
    }
    // In step again: the next save writes back, and nothing more is copied.
    Json saved = reply(save_note(folders(), note, "之后的修改", vault_, checked["version"]));
    EXPECT_EQ(state_of(saved), "saved");
    EXPECT_EQ(read(source), "之后的修改");
    EXPECT_EQ(saved["otherCopies"], Json::array());
  }
}

// A write-back that failed in a way a later save may mend leaves the note changed on the
// page, so that the next save tries again; a refused source, or one another program replaced,
// marks it saved with the message, as trying again would change nothing.
TEST_F(NoteVersionTest, OnlyAWriteBackThatCannotBeMendedMarksTheNoteSaved) {
  struct Case {
    std::string label;
    std::function<void(const std::string& source, const std::string& note)> outside;
    std::string message;  // "{}" stands for the source's path
    bool retry;
  } cases[] = {
      {"the source's folder gone",
       [](const std::string& source, const std::string&) {
         fs::remove_all(fs::path(source).parent_path());
       },
       "同步源文件失败: No such file or directory", true},
      {"the source replaced by another program",
       [&](const std::string& source, const std::string&) {
         write(source + ".tmp", "另一个编辑器保存的文字");
         fs::rename(source + ".tmp", source);
       },
       std::string(vault::kReplacedSourceMessage) + ": {}", false},
      {"the source not in this user's record",
       [&](const std::string&, const std::string&) {
         fs::remove(in_root("config/" + std::string(kAppIdentifier) + "/" +
                            std::string(vault::kImportedSourcesFileName)));
       },
       std::string(vault::kRefusedSourceMessage) + ": {}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = in_outside("源/读书.md");
    const std::string note = fresh_import(source, false);
    ASSERT_FALSE(note.empty());
    c.outside(source, note);
    Json saved = reply(save_note(folders(), note, "我的修改", vault_, std::nullopt));
    EXPECT_EQ(state_of(saved), "saved");
    EXPECT_EQ(read(note), "我的修改");
    std::string message = c.message;
    if (auto at = message.find("{}"); at != std::string::npos) message.replace(at, 2, source);
    EXPECT_EQ(saved["writeBackError"], message);
    EXPECT_EQ(saved["writeBackRetry"], c.retry);
  }
}

// Counts the opens of one file in a folder, as the kernel reports them: every read of it
// opens it, a replacement of it does not.
class OpenCounter {
 public:
  OpenCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder;
  }
  ~OpenCounter() { ::close(fd_); }
  // The opens since the last call.
  int take() {
    int count = 0;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return count;
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<struct inotify_event*>(at);
        if (event->len > 0 && name_ == event->name) ++count;
        at += sizeof(struct inotify_event) + event->len;
      }
    }
  }

 private:
  int fd_ = -1;
  std::string name_;
};

// Each command about an imported note reads this user's record of imports once, however
// many steps consult it.
TEST_F(NoteVersionTest, EachCommandReadsTheRecordOfImportsOnce) {
  for (bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied import" : "hard-linked import");
    const std::string source = in_outside("读书.md");
    const std::string note = fresh_import(source, copied);
    ASSERT_FALSE(note.empty());
    OpenCounter reads(in_root("config/" + std::string(kAppIdentifier)),
                      std::string(vault::kImportedSourcesFileName));
    const std::string version = version_of(note);
    EXPECT_EQ(reads.take(), 1) << "read_note";
    EXPECT_EQ(state_of(reply(check_note(folders(), note, vault_, version))), "same");
    EXPECT_EQ(reads.take(), 1) << "check_note";
    Json saved = reply(save_note(folders(), note, "存一次", vault_, version));
    EXPECT_EQ(state_of(saved), "saved");
    EXPECT_EQ(saved["writeBackError"], nullptr);
    EXPECT_EQ(read(source), "存一次");
    EXPECT_EQ(reads.take(), 1) << "save_note";
    ASSERT_TRUE(write_file(folders(), note, "再存一次", vault_).ok());
    EXPECT_EQ(read(source), "再存一次");
    EXPECT_EQ(reads.take(), 1) << "write_file";
  }
}

TEST_F(NoteVersionTest, TheMonitorWatchesTheNoteItsFoldersAndItsSource) {
  write(in_outside("源.md"), "x");
  auto imported = vault::import_external_markdown(folders(), vault_, in_outside("源.md"));
  ASSERT_TRUE(imported.ok()) << imported.error();
  struct Case {
    std::string note;
    std::optional<std::string> vault;
    std::vector<std::string> paths;
  } cases[] = {
      {in_vault("甲/乙/n.md"),
       vault_,
       {in_vault("甲/乙/n.md"), in_vault("甲/乙"), in_vault("甲"), vault_}},
      {in_vault("源.md"), vault_, {in_vault("源.md"), vault_, in_outside("源.md")}},
      {in_vault("n.md"), std::nullopt, {in_vault("n.md")}},
      {"", vault_, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(watched_paths(folders(), c.note, c.vault), c.paths);
  }
}

}  // namespace
}  // namespace inkforge::documents

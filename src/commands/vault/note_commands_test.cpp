/*
 * Tests the vault's structure commands by running each against one small vault that is rebuilt on
 * disk, then checking the reply, the error text and which paths exist afterwards. Most tests are
 * tables of cases. Each case calls layout() first, because a successful case changes the disk and
 * the next case must not see it. Expect carries either the reply, given relative to the vault, or
 * an error, plus the paths that must or must not exist. seed_links writes both the vault's sync
 * record and the user's imported-sources record, so the link tests can check that the two stay
 * equal after a command.
 */
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "containment.hpp"
#include "external_sync.hpp"
#include "imported_sources.hpp"
#include "testing/notes_fixture.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {
namespace {

// With ".md" added this is one 303-byte path component. The cases expect "File name too long" from
// the limit check, before any folder is created.
const std::string kLong(300, 'n');  // longer than any file name may be

// Every case starts from the same vault:
//   a.md  b/c.md  b/d/e.md  plain (a file)  folder.md/ (a folder)
//   ext -> out/shared/ (holding o.md)    outlink.md -> out/real.md
//   dangling.md -> out/ghost.md (missing)
class NoteCommandsTest : public testing::NotesFixture {
 protected:
  // Tests that never call layout() still start from the vault drawn above.
  void SetUp() override {
    NotesFixture::SetUp();
    layout();
  }

  // remove_all empties the whole root, not only the vault. Notes, records or links left by the
  // last case would otherwise turn later cases into "文件已存在" and similar errors. The three symlinks
  // lead out of the vault to a folder, to a file and to a missing file. The containment and
  // dangling-link cases depend on them.
  void layout() {
    std::filesystem::remove_all(root());
    std::filesystem::create_directories(vault_);
    write(in_vault("a.md"), "A");
    write(in_vault("b/c.md"), "C");
    write(in_vault("b/d/e.md"), "E");
    write(in_vault("plain"), "P");
    std::filesystem::create_directories(in_vault("folder.md"));
    write(in_outside("shared/o.md"), "O");
    write(in_outside("real.md"), "R");
    link(in_outside("shared"), in_vault("ext"));
    link(in_outside("real.md"), in_vault("outlink.md"));
    link(in_outside("ghost.md"), in_vault("dangling.md"));
  }

  // Writes the sync record as {"links": {note: source}} and asserts that it reads back unchanged
  // before any command runs. A failed ASSERT here returns only from this helper; the test is
  // already marked failed.
  void seed_links(const std::map<std::string, std::string>& links) {
    Json record = {{"links", Json::object()}};
    for (const auto& [note, source] : links) record["links"][note] = source;
    write(in_vault(".inkforge-external-sync.json"), record.dump(2));
    ASSERT_EQ(this->links(), links) << "the record must load before the command runs";
    // This user's own record of the same imports, which must stay in step.
    auto vault = canonical_vault_dir(vault_);
    ASSERT_TRUE(vault.ok());
    ImportedSources imports;
    // One imported-sources entry per link, keyed by the canonical vault folder, so imports() can
    // later find exactly these entries.
    for (const auto& [note, source] : links) imports.set({*vault, note, source, {}, {}, false});
    ASSERT_TRUE(save_imported_sources(folders(), imports));
  }
  // Keeps only the entries of this vault. If the vault cannot be made canonical, the map comes
  // back empty, and any comparison against links() then fails.
  std::map<std::string, std::string> imports() const {
    std::map<std::string, std::string> out;
    auto vault = canonical_vault_dir(vault_);
    for (const auto& entry : load_imported_sources(folders()).entries) {
      if (vault && entry.vault == *vault) out[entry.note] = entry.source;
    }
    return out;
  }
  // Copied into a std::map so that equality checks ignore the order the record holds its links in.
  std::map<std::string, std::string> links() const {
    std::map<std::string, std::string> out;
    for (const auto& [note, source] : load_external_sync(vault_).links) out[note] = source;
    return out;
  }

  // A reply is the path below the vault it names, or the error message.
  struct Expect {
    // Joined with in_vault before comparing, so the spelling matters: "b//c.md" must come back
    // with its double slash.
    std::string reply = "";  // vault-relative, "" for the vault itself
    std::string error = "";
    // Entries start with "v/" or "out/", so they cover paths outside the vault as well as inside
    // it.
    std::vector<std::string> present = {};  // checked after the command, root-relative
    std::vector<std::string> absent = {};
  };

  // On success the reply must equal the joined path exactly. The ASSERT stops before the presence
  // checks when the command fails or succeeds against expectation, and it prints the error or the
  // reply it got.
  void check(const CommandResult& result, const Expect& expect) {
    if (expect.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, Json(in_vault(expect.reply)));
    } else {
      ASSERT_FALSE(result.ok()) << result->dump();
      EXPECT_EQ(result.error(), expect.error);
    }
    check_presence(expect);
  }
  // Each missing or unexpected path is reported with its relative name, so several can fail in one
  // case.
  void check_presence(const Expect& expect) {
    for (const auto& rel : expect.present) EXPECT_TRUE(present((root() / rel).string())) << rel;
    for (const auto& rel : expect.absent) EXPECT_FALSE(present((root() / rel).string())) << rel;
  }
};

// The message the commands give when a target resolves outside the vault, through "..", an
// absolute path or a link.
constexpr const char* kOutside = "不允许操作笔记目录外的文件";

// Traces: "  日记\\今天.md \t" is trimmed and its backslash becomes "/", which gives "日记/今天.md" with
// the text "# 今天\n\n". "x.md.md" loses every trailing ".md" in its heading, so the note starts "#
// x". "plain/x.md" passes every name check and fails only when the folder "plain" cannot be made,
// because it is a file. The NUL case is built with an explicit length of 6 so that the NUL stays
// inside the string.
TEST_F(NoteCommandsTest, CreateNote) {
  struct Case {
    std::string relative;
    Expect expect;
    std::string text = "";  // of the new note, when it succeeds
  } cases[] = {
      {"  日记\\今天.md \t", {.reply = "日记/今天.md"}, "# 今天\n\n"},
      {"x.md.md", {.reply = "x.md.md"}, "# x\n\n"},
      // The listing sees no extension in ".md" alone: the note would never be shown.
      {".md", {.error = "文件名不能为空", .absent = {"v/.md"}}},
      {"b/.md", {.error = "文件名不能为空", .absent = {"v/b/.md"}}},
      {".x.md", {.reply = ".x.md"}, "# .x\n\n"},
      {"b/./new.md", {.reply = "b/new.md"}, "# new\n\n"},
      {"   ", {.error = "文件名不能为空"}},
      {"x.MD", {.error = "笔记文件必须以 .md 结尾"}},
      {"x.md/", {.error = "笔记文件必须以 .md 结尾"}},
      {"a.md", {.error = "文件已存在"}},
      {"folder.md", {.error = "文件已存在"}},
      // A dangling link is taken: creating through it would write outside the vault.
      {"dangling.md", {.error = "文件已存在", .absent = {"out/ghost.md"}}},
      {"../escape.md", {.error = kOutside, .absent = {"escape.md"}}},
      {"zz/../../escape.md", {.error = kOutside, .absent = {"v/zz", "escape.md"}}},
      {"ext/new.md", {.error = kOutside, .absent = {"out/shared/new.md"}}},
      {"ext/deep/new.md", {.error = kOutside, .absent = {"out/shared/deep"}}},
      {"plain/x.md", {.error = "创建目录失败: Not a directory"}},
      {kLong + ".md", {.error = "创建文件失败: File name too long"}},
      {std::string("x\0y.md", 6), {.error = "目标路径无效", .absent = {"v/x"}}},
  };
  // Rebuilt for each case: a created note would make the same name "文件已存在" further down the table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    layout();
    auto result = create_note(folders(), vault_, c.relative);
    check(result, c.expect);
    // The heading written into a new note is checked only when the command succeeded.
    if (result.ok()) {
      EXPECT_EQ(read(result->get<std::string>()), c.text);
    }
  }
}

// Three vaults that are not usable folders: a missing path, a path with a NUL, and a regular file.
// Each of the six commands must name the vault in its error. The checks after the loop show that
// none of the calls touched a.md or created the inbox.
TEST_F(NoteCommandsTest, CommandsRefuseAVaultThatIsNotAFolder) {
  const std::string missing = in_vault("missing");
  const std::string nul = vault_ + std::string(1, '\0');
  for (const std::string& vault : {missing, nul, in_vault("plain")}) {
    SCOPED_TRACE(vault);
    const std::string message = "笔记目录不存在: " + vault;
    EXPECT_EQ(create_note(folders(), vault, "x.md").error(), message);
    EXPECT_EQ(create_folder(vault, "x").error(), message);
    EXPECT_EQ(delete_note(folders(), vault, in_vault("a.md")).error(), message);
    EXPECT_EQ(rename_note(folders(), vault, in_vault("a.md"), "z.md").error(), message);
    EXPECT_EQ(move_note(folders(), vault, in_vault("a.md"), "b").error(), message);
    EXPECT_EQ(ensure_inbox(folders(), vault).error(), message);
  }
  EXPECT_TRUE(present(in_vault("a.md")));
  EXPECT_FALSE(present(in_vault("inbox.md")));
}

// A note created where an earlier note left its link must not write back to that source.
TEST_F(NoteCommandsTest, NewNotesDoNotInheritAStaleLink) {
  // All three paths start with a link. Only x.md and inbox.md are then created, so only a.md keeps
  // its link.
  seed_links({{"x.md", in_outside("real.md")},
              {"inbox.md", in_outside("real.md")},
              {"a.md", in_outside("real.md")}});
  ASSERT_TRUE(create_note(folders(), vault_, "x.md").ok());
  ASSERT_TRUE(ensure_inbox(folders(), vault_).ok());
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"a.md", in_outside("real.md")}}));
}

// "ext" is a linked folder inside the vault and is replied unchanged. "x.MD" is a valid category
// because only a lower-case ".md" suffix is refused. "a.md/" normalises to the existing file.
// "..", "/etc" and "/" are real folders, yet they must be refused as outside rather than replied.
// "." and "b/.." are the vault itself.
TEST_F(NoteCommandsTest, CreateFolder) {
  struct Case {
    std::string relative;
    Expect expect;
  } cases[] = {
      {"  项目\\子 ", {.reply = "项目/子", .present = {"v/项目/子"}}},
      {"b", {.reply = "b"}},
      {"ext", {.reply = "ext"}},  // an existing folder is replied as it is, nothing changes
      {"x.MD", {.reply = "x.MD", .present = {"v/x.MD"}}},
      {"", {.error = "分类名不能为空"}},
      {"new.md", {.error = "分类名不能以 .md 结尾", .absent = {"v/new.md"}}},
      {"plain", {.error = "路径已存在且不是文件夹"}},
      {"a.md/", {.error = "路径已存在且不是文件夹"}},
      {"../out2", {.error = kOutside, .absent = {"out2"}}},
      // Existing folders outside the vault are refused, not replied.
      {"..", {.error = kOutside}},
      {"b/../..", {.error = kOutside}},
      {"/etc", {.error = kOutside}},
      {"/", {.error = kOutside}},
      {".", {.error = "分类路径无效"}},
      {"b/..", {.error = "分类路径无效"}},
      {"ext/sub", {.error = kOutside, .absent = {"out/shared/sub"}}},
      {"plain/sub", {.error = "创建目录失败: Not a directory"}},
      {kLong, {.error = "创建分类失败: File name too long"}},
      {std::string("x\0y", 3), {.error = "目标路径无效", .absent = {"v/x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    layout();
    check(create_folder(vault_, c.relative), c.expect);
  }
  // A dangling link named "dl" is taken but is no folder. The last check shows that no folder was
  // created at the place the link points to.
  layout();
  link(in_outside("ghost"), in_vault("dl"));
  EXPECT_EQ(create_folder(vault_, "dl").error(), "路径已存在且不是文件夹");
  EXPECT_FALSE(present(in_outside("ghost")));
}

// Names the tree could not show as they are: a category the listing skips (its notes would
// have no row) and control or direction characters (a broken row, a name shown reversed).
TEST_F(NoteCommandsTest, NamesTheTreeCannotShowAreRefused) {
  // The two messages differ only in their first word: file name versus category name.
  const std::string note_controls = "文件名不能包含控制字符或文字方向控制符";
  const std::string folder_controls = "分类名不能包含控制字符或文字方向控制符";
  auto skipped = [](const std::string& name) {
    return "分类名「" + name +
           "」不可用：以 . 开头的名字和 dist、node_modules、gtk_shell 不会显示在笔记库中";
  };
  // Selects which command a row runs: create_note, create_folder, or rename_note of a.md.
  enum Command { CreateNote, CreateFolder, Rename };
  struct Case {
    Command command;
    std::string name;
    std::string error;  // "" when the name is taken as it is
  } cases[] = {
      {CreateFolder, "dist", skipped("dist")},
      {CreateFolder, "node_modules", skipped("node_modules")},
      {CreateFolder, "gtk_shell", skipped("gtk_shell")},
      {CreateFolder, ".drafts", skipped(".drafts")},
      {CreateFolder, "b/.git", skipped(".git")},
      {CreateFolder, "dist/sub", skipped("dist")},
      {CreateFolder, "x/../.cache", skipped(".cache")},
      {CreateFolder, "Dist", ""},  // the listing's comparisons are exact
      {CreateFolder, "my.dist", ""},
      {CreateNote, "dist/x.md", skipped("dist")},
      {CreateNote, ".notes/x.md", skipped(".notes")},
      {CreateNote, "b/node_modules/x.md", skipped("node_modules")},
      {CreateNote, ".hidden.md", ""},  // a dot-file is listed
      {Rename, "dist/x.md", skipped("dist")},
      {Rename, ".trash/a.md", skipped(".trash")},
      {CreateNote, "a\nb.md", note_controls},
      {CreateNote, "a\rb.md", note_controls},
      {CreateNote, "a\tb.md", note_controls},
      {CreateNote, "a\x1b[31mb.md", note_controls},
      {CreateNote, "a\x07.md", note_controls},
      {CreateNote, "a\x7f.md", note_controls},
      {CreateNote, "a\u0085b.md", note_controls},
      {CreateNote, "abc\u202eDM.exe.md", note_controls},
      {CreateNote, "a\u2066b\u2069.md", note_controls},
      {CreateNote, "\ufeffa.md", note_controls},
      {CreateNote, "b\u202a/c2.md", note_controls},
      // Invisible characters and marks that reorder what follows: "2024\u200f-01\u200f-02.md"
      // showed as "202402-01-.md".
      {CreateNote, "a\u200bb.md", note_controls},
      {CreateNote, "2024\u200f-01\u200f-02.md", note_controls},
      {CreateNote, "a\u200eb.md", note_controls},
      {CreateNote, "a\u061cb.md", note_controls},
      {CreateNote, "a\u2028b.md", note_controls},
      {CreateNote, "a\u2029b.md", note_controls},
      {CreateNote, "a\u200cb.md", note_controls},
      {CreateNote, "a\u200db.md", note_controls},
      {CreateNote, "a\u2060b.md", note_controls},
      {CreateNote, "a\u00adb.md", note_controls},
      {CreateNote, "a\U000E0041b.md", note_controls},  // a tag character
      {CreateNote, "a\ufe0fb.md", note_controls},      // a variation selector
      {CreateNote, "a\u3164b.md", note_controls},      // a Hangul filler
      {CreateNote, "\u00e9t\u00e9.md", ""},            // letters outside ASCII are names
      {CreateNote, "\u4e2d\u6587.md", ""},
      {Rename, "2024\u200f-01\u200f-02.md", note_controls},
      {Rename, "a\u200bb.md", note_controls},
      {CreateFolder, "a\u200eb", folder_controls},
      {CreateFolder, "a\U000E0020", folder_controls},
      {Rename, "abc\u202eDM.exe.md", note_controls},
      {Rename, "x\ny.md", note_controls},
      {CreateFolder, "项目\u202e", folder_controls},
      {CreateFolder, "a\x01", folder_controls},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout();
    // Rename always starts from a.md, so after a refusal a.md must still be in place.
    CommandResult result = c.command == CreateNote ? create_note(folders(), vault_, c.name)
                           : c.command == CreateFolder
                               ? create_folder(vault_, c.name)
                               : rename_note(folders(), vault_, in_vault("a.md"), c.name);
    // A refused name must leave nothing on disk under it, and for a rename the source note must
    // stay.
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_FALSE(present(in_vault(c.name)));
      EXPECT_TRUE(present(in_vault("a.md")));
    }
  }
}

// Two names that are the same after normalisation (NFC) look the same in the tree: a new
// name equal so to an existing one is taken, as the same bytes would be.
TEST_F(NoteCommandsTest, NamesEqualAfterNormalisationAreTaken) {
  // The two spellings differ in bytes but are equal after NFC normalisation.
  const std::string composed = "Caf\u00e9";     // é as one character
  const std::string decomposed = "Cafe\u0301";  // e and a combining accent
  // Puts the composed name at three places: a note at the root, a folder in b, and a note in b/d.
  // The checks below then meet it as a note, a folder and a move target.
  auto prepare = [&] {
    layout();
    write(in_vault(composed + ".md"), "N");
    std::filesystem::create_directories(in_vault("b/" + composed));
    write(in_vault("b/d/" + composed + ".md"), "D");
  };
  prepare();
  // create_note finds the composed note as a twin of the decomposed name and refuses, just as it
  // would refuse identical bytes.
  EXPECT_EQ(create_note(folders(), vault_, decomposed + ".md").error(), "文件已存在");
  EXPECT_EQ(rename_note(folders(), vault_, in_vault("a.md"), decomposed + ".md").error(),
            "目标文件名已存在");
  // Moving b/d/Café.md to the root meets the composed note there.
  EXPECT_EQ(move_note(folders(), vault_, in_vault("b/d/" + composed + ".md"), "").error(),
            "目标位置已存在同名文件");
  // A decomposed root folder moved into b meets the composed b/Café folder.
  std::filesystem::create_directories(in_vault(decomposed));
  EXPECT_EQ(move_folder(folders(), vault_, decomposed, "b").error(), "目标位置已存在同名分类");
  EXPECT_FALSE(present(in_vault(decomposed + ".md")));
  EXPECT_TRUE(present(in_vault("a.md")));
  EXPECT_TRUE(present(in_vault("b/d/" + composed + ".md")));
  EXPECT_TRUE(present(in_vault(decomposed)));
  // The category asked for is the one there, spelt as it is on disk.
  prepare();
  // Asking for the decomposed category returns the composed folder already on disk and creates
  // nothing new.
  auto folder = create_folder(vault_, "b/" + decomposed);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, Json(in_vault("b/" + composed)));
  EXPECT_FALSE(present(in_vault("b/" + decomposed)));
  // Nor is a second folder spelt otherwise made on the way to a new note or category.
  prepare();
  const std::string twin_folder =
      "分类「" + composed + "」已存在，不能再建写法不同但显示相同的分类";
  EXPECT_EQ(create_note(folders(), vault_, "b/" + decomposed + "/x.md").error(), twin_folder);
  EXPECT_EQ(create_folder(vault_, "b/" + decomposed + "/sub").error(), twin_folder);
  EXPECT_EQ(rename_note(folders(), vault_, in_vault("a.md"), "b/" + decomposed + "/x.md").error(),
            twin_folder);
  EXPECT_FALSE(present(in_vault("b/" + decomposed)));
  EXPECT_TRUE(create_note(folders(), vault_, "b/" + composed + "/x.md").ok());
  // A note respelt in its own folder takes nothing from itself.
  prepare();
  // The only twin of the new name is the note being renamed, so taken_as_shown lets the rename
  // through.
  auto respelt = rename_note(folders(), vault_, in_vault(composed + ".md"), decomposed + ".md");
  ASSERT_TRUE(respelt.ok()) << respelt.error();
  EXPECT_TRUE(present(in_vault(decomposed + ".md")));
}

// A move into a folder the listing skips would take the item out of the tree: refused as a
// new name there is.
TEST_F(NoteCommandsTest, MovesIntoFoldersTheListingSkipsAreRefused) {
  auto skipped = [](const std::string& name) {
    return "分类名「" + name +
           "」不可用：以 . 开头的名字和 dist、node_modules、gtk_shell 不会显示在笔记库中";
  };
  struct Case {
    // Selects move_folder of "b/d" or move_note of "a.md".
    bool folder;  // move_folder of "b/d", else move_note of "a.md"
    std::string target;
    std::string error;
  } cases[] = {
      {false, "node_modules", skipped("node_modules")},
      {false, "dist", skipped("dist")},
      {false, ".git", skipped(".git")},
      {false, "b/.trash", skipped(".trash")},
      {false, "node_modules/deep", skipped("node_modules")},
      {true, "node_modules", skipped("node_modules")},
      {true, ".git", skipped(".git")},
      {true, "gtk_shell", skipped("gtk_shell")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    layout();
    // The target is created first, so the refusal comes from the skipped-name check and not from
    // "目标分类不存在".
    std::filesystem::create_directories(in_vault(c.target));
    CommandResult result = c.folder ? move_folder(folders(), vault_, "b/d", c.target)
                                    : move_note(folders(), vault_, in_vault("a.md"), c.target);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // After a refusal, the item that was to be moved stays where it was.
    EXPECT_TRUE(present(in_vault(c.folder ? "b/d/e.md" : "a.md")));
  }
}

// outlink.md is refused as outside, and both the link and its target must survive. The dangling
// link fails with the system's own "No such file or directory" text. A relative "b/c.md" is
// refused as not absolute. The NUL case keeps a.md in place.
TEST_F(NoteCommandsTest, DeleteNote) {
  struct Case {
    std::string file;
    Expect expect;
  } cases[] = {
      {in_vault("b/c.md"), {.error = "", .absent = {"v/b/c.md"}}},
      {in_vault("zz/x.md"), {.error = "文件不存在", .absent = {"v/zz"}}},
      {in_vault("b"), {.error = "文件不存在", .present = {"v/b"}}},
      {in_outside("real.md"), {.error = kOutside, .present = {"out/real.md"}}},
      // A link inside the vault to an outside file: neither the link nor the file goes.
      {in_vault("outlink.md"), {.error = kOutside, .present = {"v/outlink.md", "out/real.md"}}},
      {in_vault("dangling.md"), {.error = "路径无效: No such file or directory"}},
      {in_vault("../escape/x.md"), {.error = kOutside, .absent = {"escape"}}},
      {"b/c.md", {.error = "目标路径必须是绝对路径", .present = {"v/b/c.md"}}},
      {in_vault(std::string("a.md\0x", 6)), {.error = "目标路径无效", .present = {"v/a.md"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    layout();
    auto result = delete_note(folders(), vault_, c.file);
    if (c.expect.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, Json(nullptr));
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.expect.error);
    }
    check_presence(c.expect);
  }
}

TEST_F(NoteCommandsTest, DeletingALinkedNoteDropsItsLinkAndKeepsTheSource) {
  // ::link makes a hard link, a second name for the same file. Deleting the vault's name removes
  // only that name, so real.md keeps its text "R".
  ASSERT_EQ(::link(in_outside("real.md").c_str(), in_vault("imported.md").c_str()), 0);
  // Two links are seeded, so the test can show that only the deleted note's link goes.
  seed_links({{"imported.md", in_outside("real.md")}, {"a.md", in_outside("shared/o.md")}});
  ASSERT_TRUE(delete_note(folders(), vault_, in_vault("imported.md")).ok());
  EXPECT_EQ(read(in_outside("real.md")), "R");
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"a.md", in_outside("shared/o.md")}}));
  EXPECT_EQ(imports(), links());
}

TEST_F(NoteCommandsTest, RenameNote) {
  struct Case {
    std::string file, name;
    Expect expect;
  } cases[] = {
      {in_vault("b/c.md"), "d.md", {.reply = "b/d.md", .absent = {"v/b/c.md"}}},
      {in_vault("b/c.md"), " e\\d.md ", {.reply = "e/d.md", .absent = {"v/b/c.md"}}},
      {in_vault("b/c.md"), "c.md", {.reply = "b/c.md", .present = {"v/b/c.md"}}},
      {in_vault("b//c.md"), "c.md", {.reply = "b//c.md"}},  // the same path: replied as given
      // Letter case makes another name here: A.md is a second note, not the same one.
      {in_vault("a.md"), "A.md", {.reply = "A.md", .absent = {"v/a.md"}}},
      {in_vault("a.md"), "b.md", {.reply = "b.md"}},
      {in_vault("b/c.md"), "", {.error = "文件名不能为空"}},
      {in_vault("b/c.md"), "c.txt", {.error = "笔记文件必须以 .md 结尾"}},
      {in_vault("zz/c.md"), "d.md", {.error = "文件不存在", .absent = {"v/zz"}}},
      {in_vault("b"), "d.md", {.error = "文件不存在"}},
      // Rename never replaces: the existing note keeps its text.
      {in_vault("a.md"), "b/c.md", {.error = "目标文件名已存在", .present = {"v/a.md"}}},
      {in_vault("a.md"), "folder.md", {.error = "目标文件名已存在"}},
      {in_vault("a.md"), "dangling.md", {.error = "目标文件名已存在", .absent = {"out/ghost.md"}}},
      {in_vault("a.md"), "../../x.md", {.error = kOutside, .present = {"v/a.md"}}},
      {in_vault("a.md"), "ext/x.md", {.error = kOutside, .absent = {"out/shared/x.md"}}},
      {in_outside("real.md"), "x.md", {.error = kOutside, .present = {"out/real.md"}}},
      {in_vault("a.md"), "plain/x.md", {.error = "创建目录失败: Not a directory"}},
      {in_vault("a.md"), kLong + ".md", {.error = "重命名失败: File name too long"}},
      {in_vault("a.md"), std::string("x\0.md", 5), {.error = "目标路径无效", .absent = {"v/x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " -> " + c.name);
    layout();
    check(rename_note(folders(), vault_, c.file, c.name), c.expect);
  }
  // A rename refused because the target exists must leave both notes' texts as they were.
  layout();
  EXPECT_EQ(rename_note(folders(), vault_, in_vault("a.md"), "b/c.md").error(), "目标文件名已存在");
  EXPECT_EQ(read(in_vault("a.md")), "A");
  EXPECT_EQ(read(in_vault("b/c.md")), "C");
}

TEST_F(NoteCommandsTest, RenameAndMoveCarryTheLinkAndDropAStaleOne) {
  const std::string source = in_outside("real.md");
  const std::string other = in_outside("shared/o.md");
  // b/stale.md and b/moved.md hold links before any note exists at those paths.
  seed_links({{"a.md", source}, {"b/stale.md", other}, {"b/moved.md", other}});
  // a.md's link follows it onto b/stale.md and replaces the stale link that was there.
  ASSERT_TRUE(rename_note(folders(), vault_, in_vault("a.md"), "b/stale.md").ok());
  EXPECT_EQ(links(),
            (std::map<std::string, std::string>{{"b/stale.md", source}, {"b/moved.md", other}}));
  // "moved.md" has no slash, so it lands at b/moved.md. c.md had no link, and as checked at 881
  // the old link at b/moved.md is gone afterwards.
  ASSERT_TRUE(rename_note(folders(), vault_, in_vault("b/c.md"), "moved.md").ok());  // had no link
  ASSERT_TRUE(move_note(folders(), vault_, in_vault("b/stale.md"), "b/d").ok());
  EXPECT_EQ(links(), (std::map<std::string, std::string>{{"b/d/stale.md", source}}));
  EXPECT_EQ(imports(), links());
}

// "" and "b/.." both name the vault root. "a.md" exists but is no folder. "b\0" is not a usable
// path, so it reads as a missing category. "outlink.md" is refused as outside because its link
// leads out. Moving a note into the folder it is already in replies with its own path and moves
// nothing.
TEST_F(NoteCommandsTest, MoveNote) {
  struct Case {
    std::string file, target;
    Expect expect;
  } cases[] = {
      {in_vault("b/c.md"), "", {.reply = "c.md", .absent = {"v/b/c.md"}}},
      {in_vault("b/c.md"), " b\\d ", {.reply = "b/d/c.md", .absent = {"v/b/c.md"}}},
      {in_vault("b/c.md"), "b", {.reply = "b/c.md", .present = {"v/b/c.md"}}},
      {in_vault("b/c.md"), "zz", {.error = "目标分类不存在", .absent = {"v/zz"}}},
      {in_vault("b/c.md"), "a.md", {.error = "目标分类不存在"}},
      {in_vault("b/c.md"), std::string("b\0", 2), {.error = "目标分类不存在"}},
      {in_vault("b/c.md"), "ext", {.error = kOutside, .absent = {"out/shared/c.md"}}},
      {in_vault("b/c.md"), "..", {.error = kOutside, .present = {"v/b/c.md"}}},
      {in_vault("b"), "", {.error = "只能移动笔记文件"}},
      {in_vault("zz/c.md"), "", {.error = "只能移动笔记文件", .absent = {"v/zz"}}},
      {in_vault("outlink.md"), "b", {.error = kOutside, .present = {"v/outlink.md"}}},
      {in_vault("b/d/e.md"), "", {.reply = "e.md"}},
      {in_vault("a.md"), "b/..", {.reply = "a.md"}},  // the vault itself, by another path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " -> " + c.target);
    layout();
    check(move_note(folders(), vault_, c.file, c.target), c.expect);
  }

  // A root c.md of its own makes the move collide. Both files must keep their texts.
  layout();
  write(in_vault("c.md"), "root C");
  EXPECT_EQ(move_note(folders(), vault_, in_vault("b/c.md"), "").error(), "目标位置已存在同名文件");
  EXPECT_EQ(read(in_vault("c.md")), "root C");
  EXPECT_EQ(read(in_vault("b/c.md")), "C");
  // A dangling link at the target counts as taken, and nothing is written where it points.
  link(in_outside("ghost2.md"), in_vault("b/d/c.md"));
  EXPECT_EQ(move_note(folders(), vault_, in_vault("b/c.md"), "b/d").error(),
            "目标位置已存在同名文件");
  EXPECT_FALSE(present(in_outside("ghost2.md")));

  // The byte \xff makes the name invalid UTF-8, which move_note refuses before it looks at the
  // target.
  write(in_vault("bad\xff.md"), "");
  EXPECT_EQ(move_note(folders(), vault_, in_vault("bad\xff.md"), "b").error(), "文件名无效");
}

// prepare runs after layout() and adds what a single case needs. " b\\d " normalises to b/d.
// "folder.md" is a folder despite its name. The self-move checks compare resolved components: "b/"
// to "b/d" and "./b" to "b/./d" are caught, and so is "b" to "b", whose landing b/b lies under b.
// "ext" resolves outside the vault and is refused.
TEST_F(NoteCommandsTest, MoveFolder) {
  struct Case {
    std::string folder, target;
    Expect expect;
    std::function<void()> prepare = nullptr;
  } cases[] = {
      {"b/d", "", {.reply = "d", .present = {"v/d/e.md"}, .absent = {"v/b/d"}}},
      {" b\\d ", "folder.md", {.reply = "folder.md/d", .present = {"v/folder.md/d/e.md"}}},
      {"b", "", {.reply = "b", .present = {"v/b/c.md"}}},
      {"b", "b/d", {.error = "不能将分类移动到自身或其子目录内", .present = {"v/b/d/e.md"}}},
      {"b", "b", {.error = "不能将分类移动到自身或其子目录内"}},
      {"b/", "b/d", {.error = "不能将分类移动到自身或其子目录内"}},
      {"./b", "b/./d", {.error = "不能将分类移动到自身或其子目录内"}},
      {"", "b", {.error = "分类路径无效"}},
      {".", "b", {.error = "分类路径无效"}},
      {"zz", "", {.error = "分类不存在", .absent = {"v/zz"}}},
      {"a.md", "b", {.error = "分类不存在"}},
      {"b/d", "zz", {.error = "目标分类不存在", .absent = {"v/zz"}}},
      {"b/d", "plain", {.error = "目标分类不存在"}},
      {"ext", "b", {.error = kOutside, .present = {"v/ext", "out/shared/o.md"}}},
      {"b/d", "ext", {.error = kOutside, .absent = {"out/shared/d"}}},
      {"b/d", "..", {.error = kOutside, .absent = {"d"}}},
      {"..", "b", {.error = kOutside}},
      {std::string("b\0", 2), "", {.error = "分类不存在"}},
      {"b",
       "x",
       {.error = "目标位置已存在同名分类", .present = {"v/b/c.md"}},
       [this] { std::filesystem::create_directories(in_vault("x/b")); }},
      {"b",
       "x",
       {.error = "目标位置已存在同名分类", .present = {"v/b/c.md", "v/x/b"}},
       [this] { write(in_vault("x/b"), "file"); }},
      // A link inside the vault that leads into the folder itself: the system refuses.
      {"b",
       "into-d",
       {.error = "移动分类失败: Invalid argument", .present = {"v/b/c.md"}},
       [this] { link(in_vault("b/d"), in_vault("into-d")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " -> " + c.target);
    layout();
    if (c.prepare) c.prepare();
    check(move_folder(folders(), vault_, c.folder, c.target), c.expect);
  }
  // Like move_note, a category name that is not valid UTF-8 is refused.
  layout();
  write(in_vault("bad\xff/x.md"), "");
  EXPECT_EQ(move_folder(folders(), vault_, "bad\xff", "b").error(), "分类名无效");
}

// Arguments far past PATH_MAX, as hostile callers send them: each command gives its own
// message for a path the system cannot take, and nothing is created on the way.
TEST_F(NoteCommandsTest, HugePathsAreRefusedBeforeAnyWork) {
  // Repeats "x/" until the text reaches 1 MiB, which gives 524288 components, far past PATH_MAX.
  const std::string huge_dirs = [] {
    std::string text;
    while (text.size() < (1u << 20)) text += "x/";
    return text;
  }();
  const std::string huge_note = huge_dirs + "n.md";
  // A single component one byte over NAME_MAX, placed under a folder "new" that does not exist
  // yet.
  const std::string long_name = std::string(NAME_MAX + 1, 'n') + ".md";
  const std::string huge_vault = vault_ + "/" + huge_dirs;
  struct Case {
    const char* what;
    std::function<CommandResult()> run;
    std::string error;
  } cases[] = {
      {"create_note", [&] { return create_note(folders(), vault_, huge_note); },
       "创建文件失败: File name too long"},
      {"create_note in a named folder",
       [&] { return create_note(folders(), vault_, "new/" + long_name); },
       "创建文件失败: File name too long"},
      {"create_folder", [&] { return create_folder(vault_, huge_dirs); },
       "创建分类失败: File name too long"},
      {"rename_note", [&] { return rename_note(folders(), vault_, in_vault("a.md"), huge_note); },
       "重命名失败: File name too long"},
      {"rename_note of a huge note path",
       [&] { return rename_note(folders(), vault_, in_vault(huge_note), "b.md"); }, "目标路径无效"},
      {"delete_note", [&] { return delete_note(folders(), vault_, in_vault(huge_note)); },
       "目标路径无效"},
      {"move_note", [&] { return move_note(folders(), vault_, in_vault("a.md"), huge_dirs); },
       "目标分类不存在"},
      {"move_folder", [&] { return move_folder(folders(), vault_, huge_dirs, ""); }, "分类不存在"},
      {"move_folder into a huge target",
       [&] { return move_folder(folders(), vault_, "b", huge_dirs); }, "目标分类不存在"},
      {"a huge vault", [&] { return create_note(folders(), huge_vault, "n.md"); },
       "笔记目录不存在: " + huge_vault},
      {"ensure_inbox in a huge vault", [&] { return ensure_inbox(folders(), huge_vault); },
       "笔记目录不存在: " + huge_vault},
      {"list_vault_files of a huge vault", [&] { return list_vault_files(huge_vault); },
       "笔记目录不存在: " + huge_vault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    layout();
    // v/x and v/new are the first folders each huge argument would create. Their absence shows
    // that no work was done before the refusal.
    check(c.run(), {.error = c.error, .absent = {"v/x", "v/new"}});
  }
}

TEST_F(NoteCommandsTest, MovingACategoryRekeysTheLinksInsideIt) {
  const std::string s1 = in_outside("real.md"), s2 = in_outside("shared/o.md");
  write(in_vault("项目/计划.md"), "");
  write(in_vault("项目甲/x.md"), "");
  std::filesystem::create_directories(in_vault("归档"));
  // 项目甲/x.md shares only the text prefix "项目" with the moved category. 归档/项目/old.md is a link
  // already waiting at the landing place.
  seed_links({{"项目/计划.md", s1}, {"项目甲/x.md", s2}, {"归档/项目/old.md", s2}});
  auto moved = move_folder(folders(), vault_, "项目", "归档");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, Json(in_vault("归档/项目")));
  // Only links under the 项目 folder are rekeyed; 项目甲/x.md keeps its key. The link that waited under
  // 归档/项目 does not survive.
  EXPECT_EQ(links(),
            (std::map<std::string, std::string>{{"归档/项目/计划.md", s1}, {"项目甲/x.md", s2}}));
  EXPECT_EQ(imports(), links());
}

// Only the page's relative arguments turn a backslash into "/"; in a file name on disk it is
// an ordinary character, and a path the page holds is used as it stands.
TEST_F(NoteCommandsTest, ABackslashInAFileNameIsAnOrdinaryCharacter) {
  // The backslash here is part of the file name on disk, not a separator.
  write(in_vault("a\\b.md"), "backslash");
  auto listing = list_vault_files(vault_);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ((*listing)["files"][1], Json({{"path", in_vault("a\\b.md")}, {"relative", "a\\b.md"}}));

  // The target folder argument "b\\d" becomes b/d, while the note keeps its backslash name.
  auto moved = move_note(folders(), vault_, in_vault("a\\b.md"), "b\\d");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, Json(in_vault("b/d/a\\b.md")));
  EXPECT_EQ(read(in_vault("b/d/a\\b.md")), "backslash");

  // A new name is an argument from the page, so "x\\y.md" becomes x/y.md.
  auto renamed = rename_note(folders(), vault_, in_vault("b/d/a\\b.md"), "x\\y.md");
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(*renamed, Json(in_vault("x/y.md")));
  ASSERT_TRUE(delete_note(folders(), vault_, in_vault("x/y.md")).ok());
  EXPECT_FALSE(present(in_vault("x/y.md")));

  // A folder whose name holds backslashes and dots is one component, not a way out.
  std::filesystem::create_directories(in_vault("..\\.."));
  // The folder "..\\.." is a single component inside the vault. Deleting a note in it succeeds and
  // does not climb out.
  write(in_vault("..\\../n.md"), "");
  ASSERT_TRUE(delete_note(folders(), vault_, in_vault("..\\../n.md")).ok());
}

TEST_F(NoteCommandsTest, EnsureInbox) {
  auto created = ensure_inbox(folders(), vault_);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(*created, Json(in_vault("inbox.md")));
  EXPECT_EQ(read(in_vault("inbox.md")), "# 收件箱\n\n");
  // 13 bytes: "# " is 2, the three CJK characters take 3 bytes each for 9, and the two newlines
  // add 2.
  EXPECT_EQ(read(in_vault("inbox.md")).size(), 13u);

  // An existing inbox is replied as it is, and its text is never overwritten.
  write(in_vault("inbox.md"), "mine");
  EXPECT_EQ(*ensure_inbox(folders(), vault_), Json(in_vault("inbox.md")));
  EXPECT_EQ(read(in_vault("inbox.md")), "mine");

  // A dangling link in the inbox's place is never written through.
  std::filesystem::remove(in_vault("inbox.md"));
  // A dangling link counts as an existing inbox. The reply is its path, and nothing is created at
  // the place it points to.
  link(in_outside("ghost-inbox.md"), in_vault("inbox.md"));
  EXPECT_EQ(*ensure_inbox(folders(), vault_), Json(in_vault("inbox.md")));
  EXPECT_FALSE(present(in_outside("ghost-inbox.md")));
}

}  // namespace
}  // namespace inkforge::vault

#include "fs_util.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fs/testing/fs_util_testing.hpp"
#include "fs/testing/small_disk.hpp"

namespace inkforge::fsu {
namespace {

namespace fs = std::filesystem;
using storage_testing::TempTree;

class FsUtilTest : public TempTree {};

TEST_F(FsUtilTest, ReplaceFileCreatesAndReplacesWithoutLeavingTemporaries) {
  std::string note = in_vault("a.md");
  ASSERT_FALSE(replace_file(note, "first"));
  EXPECT_EQ(read(note), "first");
  ino_t before = status(note).st_ino;
  ASSERT_FALSE(replace_file(note, "second, longer"));
  EXPECT_EQ(read(note), "second, longer");
  // A new file took the name: the old contents were never truncated in place.
  EXPECT_NE(status(note).st_ino, before);
  EXPECT_EQ(tree(vault_), (std::set<std::string>{"a.md"}));
}

// Whatever another program does between the two steps of a replacement, the file the new one
// displaced is handed back under its temporary name, never lost; the staged file's status is
// the one the path shows once it is in place.
TEST_F(FsUtilTest, AStagedFileTakesThePlaceByExchangeAndHandsBackWhatItDisplaced) {
  struct Case {
    std::string label;
    std::optional<std::string> before;  // at the path when staged
    std::function<void(const std::string& path)> meanwhile;
    std::string displaced;  // "": nothing handed back
  } cases[] = {
      {"the file as it was", "old", [](const std::string&) {}, "old"},
      {"rewritten by another program", "old",
       [&](const std::string& p) {
         write(p + ".x", "other");
         fs::rename(p + ".x", p);
       },
       "other"},
      {"removed meanwhile", "old", [](const std::string& p) { fs::remove(p); }, ""},
      {"nothing there", std::nullopt, [](const std::string&) {}, ""},
      {"made meanwhile by another program", std::nullopt,
       [&](const std::string& p) { write(p, "appeared"); }, "appeared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string note = in_vault("a.md");
    fs::remove_all(vault_);
    fs::create_directories(vault_);
    if (c.before) write(note, *c.before);
    StagedFile staged;
    ASSERT_FALSE(stage_file(note, "new", staged));
    c.meanwhile(note);
    std::string displaced;
    ASSERT_FALSE(place_file(staged, {}, displaced));
    EXPECT_EQ(read(note), "new");
    EXPECT_EQ(status(note).st_ino, staged.written.st_ino);
    EXPECT_EQ(status(note).st_size, 3);
    if (c.displaced.empty()) {
      EXPECT_EQ(displaced, "");
      EXPECT_EQ(tree(vault_), (std::set<std::string>{"a.md"}));
    } else {
      EXPECT_EQ(read(displaced), c.displaced);
      EXPECT_EQ(tree(vault_).size(), 2u);
    }
  }
}

TEST_F(FsUtilTest, ReplaceFileKeepsPermissionBits) {
  std::string note = in_vault("a.md");
  write(note, "old");
  ASSERT_EQ(::chmod(note.c_str(), 0640), 0);
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(status(note).st_mode & 07777, 0640u);
}

// A crash while truncating would tear every name of the file at once.
TEST_F(FsUtilTest, ReplaceFileNeverTruncatesAFileWithOtherNames) {
  std::string source = in_outside("src.md");
  std::string note = in_vault("src.md");
  write(source, "old text that is longer");
  ASSERT_EQ(::link(source.c_str(), note.c_str()), 0);
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(read(note), "new");
  EXPECT_EQ(read(source), "old text that is longer");
  EXPECT_EQ(status(source).st_nlink, 1u);

  // No room for a temporary name: refused, never written in place.
  std::string long_note = in_vault(std::string(252, 'n') + ".md");
  ASSERT_EQ(::link(source.c_str(), long_note.c_str()), 0);
  EXPECT_EQ(replace_file(long_note, "new").message(), "File name too long");
  EXPECT_EQ(read(source), "old text that is longer");
}

TEST_F(FsUtilTest, ReplaceFileFollowsALinkAndKeepsIt) {
  std::string target = in_vault("real.md");
  std::string alias = in_vault("alias.md");
  write(target, "old");
  link(target, alias);
  ASSERT_FALSE(replace_file(alias, "new"));
  EXPECT_EQ(read(target), "new");
  EXPECT_TRUE(fs::is_symlink(alias));
}

TEST_F(FsUtilTest, ReplaceFileWritesInPlaceWhenNoTemporaryFitsBesideIt) {
  // The longest name the folder allows leaves no room for a temporary name next to it.
  std::string note = in_vault(std::string(252, 'n') + ".md");
  write(note, "old text");
  ino_t before = status(note).st_ino;
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(read(note), "new");
  EXPECT_EQ(status(note).st_ino, before);
}

// A disk that runs out mid-save: whichever way the save goes, the old text stays whole until
// the new one is complete, and the reply says what the disk said.
TEST_F(FsUtilTest, ReplaceFileLeavesTheOldTextWholeWhenTheDiskIsFull) {
  using disk_testing::Saver;
  enum class Disk { Room, NoSpace, NoInodes };
  struct Case {
    const char* what;
    Disk disk;
    bool long_name;       // no room for a temporary name beside it
    bool folder_refuses;  // the folder takes no new name, the note may be written
    Saver saver;
    std::size_t new_size;
    const char* message;  // empty: saved
  } cases[] = {
      {"no space", Disk::NoSpace, false, false, Saver::Self, 150'000, "No space left on device"},
      {"no inode", Disk::NoInodes, false, false, Saver::Self, 150'000, "No space left on device"},
      {"no free descriptor", Disk::Room, false, false, Saver::NoFreeDescriptor, 150'000,
       "Too many open files"},
      {"long name, no space", Disk::NoSpace, true, false, Saver::Self, 150'000,
       "No space left on device"},
      {"long name, no inode", Disk::NoInodes, true, false, Saver::Self, 150'000, ""},
      {"folder refuses, no space", Disk::NoSpace, false, true, Saver::OtherUser, 150'000,
       "No space left on device"},
      {"folder refuses, no space, shorter text", Disk::NoSpace, false, true, Saver::OtherUser,
       60'000, ""},
      {"folder refuses, room", Disk::Room, false, true, Saver::OtherUser, 150'000, ""},
  };
  const std::string old_text(100'000, 'o');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk_testing::SmallDisk disk;
    if (std::string refused = disk.mount(512, 64); !refused.empty()) {
      GTEST_SKIP() << refused << "; the full-disk cases need a small tmpfs of their own";
    }
    std::string folder = disk.root() + "/v";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::string note = folder + "/" + (c.long_name ? std::string(252, 'n') + ".md" : "note.md");
    write(note, old_text);
    if (c.saver == Saver::OtherUser && ::geteuid() == 0) {
      ASSERT_EQ(::chown(folder.c_str(), disk_testing::kOtherUser, disk_testing::kOtherUser), 0);
      ASSERT_EQ(::chown(note.c_str(), disk_testing::kOtherUser, disk_testing::kOtherUser), 0);
    }
    if (c.folder_refuses) ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    if (c.disk == Disk::NoSpace) disk.use_up_space();
    if (c.disk == Disk::NoInodes) disk.use_up_inodes();
    ino_t before = status(note).st_ino;
    std::string new_text(c.new_size, 'N');

    std::string reported = disk_testing::save_in_child(c.saver, [&] {
      auto ec = replace_file(note, new_text);
      return ec ? error_text(ec) : std::string();
    });

    EXPECT_EQ(reported, c.message);
    std::string now = read(note);
    if (reported.empty()) {
      EXPECT_TRUE(now == new_text) << now.size() << " bytes";
    } else {
      EXPECT_TRUE(now == old_text) << now.size() << " bytes";
    }
    if (c.folder_refuses || c.long_name) EXPECT_EQ(status(note).st_ino, before);
    EXPECT_EQ(tree(folder).size(), 1u);  // no temporary file left
  }
}

// A new note whose name leaves no room for a temporary name, on a full disk: nothing is left
// under its name.
TEST_F(FsUtilTest, ANewFileWrittenInPlaceIsRemovedWhenTheDiskIsFull) {
  disk_testing::SmallDisk disk;
  if (std::string refused = disk.mount(512, 64); !refused.empty()) {
    GTEST_SKIP() << refused << "; the full-disk cases need a small tmpfs of their own";
  }
  std::string note = disk.root() + "/" + std::string(252, 'n') + ".md";
  disk.use_up_space();
  EXPECT_EQ(error_text(replace_file(note, std::string(100'000, 'N'))), "No space left on device");
  EXPECT_FALSE(present(note));
}

// A save killed between writing its temporary file and renaming it leaves that file behind;
// the next save of the same note removes it once it is old, and nothing else.
TEST_F(FsUtilTest, SavingRemovesOnlyOwnStaleTemporariesOfThatNote) {
  const std::string hex = "0123456789abcdef";
  struct Entry {
    std::string name;
    enum { File, Link, Folder } kind;
    bool old;
    bool removed;
  } entries[] = {
      {".note.md.tmp-" + hex, Entry::File, true, true},
      {".note.md.tmp-fedcba9876543210", Entry::File, false, false},  // a save under way
      {".other.md.tmp-" + hex, Entry::File, true, false},            // another note's
      {".note.md.tmp-" + hex.substr(1), Entry::File, true, false},   // not a name we make
      {".note.md.tmp-0123456789ABCDEF", Entry::File, true, false},
      {".note.md.tmp-" + hex + ".md", Entry::File, true, false},
      {".note.md.tmp-aaaaaaaaaaaaaaaa", Entry::Link, true, false},
      {".note.md.tmp-bbbbbbbbbbbbbbbb", Entry::Folder, true, false},
  };
  const std::string note = in_vault("note.md");
  write(note, "old");
  std::set<std::string> expected{"note.md"};
  for (const auto& e : entries) {
    std::string path = in_vault(e.name);
    if (e.kind == Entry::File) write(path, "left over");
    if (e.kind == Entry::Link) link(in_outside("gone"), path);
    if (e.kind == Entry::Folder) fs::create_directories(path);
    if (e.old) {
      // Ten minutes ago, for the name itself (a link's own time).
      timespec times[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    if (!e.removed) expected.insert(e.name);
  }
  ASSERT_FALSE(replace_file(note, "new"));
  EXPECT_EQ(tree(vault_), expected);
  EXPECT_EQ(read(note), "new");

  // The write-back's replacement of an outside source sweeps beside the source as well.
  std::string source = in_outside("src.md");
  write(source, "old");
  std::string left = in_outside(".src.md.tmp-" + hex);
  write(left, "left over");
  timespec times[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), times, 0), 0);
  NameStatus old;
  ASSERT_FALSE(status_of_name(source, old));
  ASSERT_FALSE(replace_name(source, "new", &old));
  EXPECT_EQ(tree(outside_), (std::set<std::string>{"src.md"}));
}

TEST_F(FsUtilTest, ReplaceFileFailures) {
  fs::create_directories(in_vault("folder.md"));
  write(in_vault("file"), "x");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {in_vault("folder.md"), "Is a directory"},
      {in_vault("missing/a.md"), "No such file or directory"},
      {in_vault("file/a.md"), "Not a directory"},
      {in_vault(std::string("a\0b.md", 6)), "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto ec = replace_file(c.path, "x");
    ASSERT_TRUE(ec);
    EXPECT_EQ(error_text(ec), c.message);
  }
  EXPECT_FALSE(present(in_vault("a")));  // the NUL did not cut the path short
}

TEST_F(FsUtilTest, CreateExclusiveNeverFollowsADanglingLink) {
  // A dangling link inside the vault that points outside it.
  std::string escape = in_outside("planted.md");
  link(escape, in_vault("trap.md"));
  EXPECT_TRUE(path_taken(in_vault("trap.md")));
  auto ec = create_file_exclusive(in_vault("trap.md"), "# trap\n\n");
  ASSERT_TRUE(ec);
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_FALSE(present(escape));

  ASSERT_FALSE(create_file_exclusive(in_vault("new.md"), "# new\n\n"));
  EXPECT_EQ(read(in_vault("new.md")), "# new\n\n");
  EXPECT_EQ(create_file_exclusive(in_vault("new.md"), "again"), std::errc::file_exists);
  EXPECT_EQ(read(in_vault("new.md")), "# new\n\n");
}

TEST_F(FsUtilTest, PathTakenLooksAtTheNameItself) {
  write(in_vault("a.md"), "");
  link(in_outside("gone.md"), in_vault("dangling.md"));
  struct Case {
    std::string path;
    bool taken;
  } cases[] = {
      {in_vault("a.md"), true},
      {in_vault("dangling.md"), true},
      {in_vault(""), true},
      {in_vault("b.md"), false},
      {std::string(in_vault("a.md") + std::string("\0x", 2)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_taken(c.path), c.taken);
  }
}

TEST_F(FsUtilTest, RenameNeverReplaces) {
  write(in_vault("a.md"), "a");
  write(in_vault("b.md"), "b");
  fs::create_directories(in_vault("d1/x"));
  fs::create_directories(in_vault("d2"));  // empty: rename(2) would silently replace it
  struct Case {
    std::string from, to;
  } cases[] = {
      {in_vault("a.md"), in_vault("b.md")},
      {in_vault("d1"), in_vault("d2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(rename_no_replace(c.from, c.to), std::errc::file_exists);
  }
  EXPECT_EQ(read(in_vault("b.md")), "b");
  EXPECT_TRUE(fs::exists(in_vault("d1/x")));

  ASSERT_FALSE(rename_no_replace(in_vault("a.md"), in_vault("c.md")));
  EXPECT_EQ(read(in_vault("c.md")), "a");
  EXPECT_FALSE(present(in_vault("a.md")));
  EXPECT_EQ(error_text(rename_no_replace(in_vault("a.md"), in_vault("e.md"))),
            "No such file or directory");
}

TEST_F(FsUtilTest, ReadWholeFile) {
  write(in_vault("a.bin"), std::string("\x00\xff\r\n", 4));
  std::string out;
  ASSERT_FALSE(read_whole_file(in_vault("a.bin"), out));
  EXPECT_EQ(out, std::string("\x00\xff\r\n", 4));
  EXPECT_EQ(error_text(read_whole_file(in_vault(""), out)), "Is a directory");
  EXPECT_EQ(error_text(read_whole_file(in_vault("none"), out)), "No such file or directory");
}

}  // namespace
}  // namespace inkforge::fsu

// Another program writes the open note while the program saves it, or just after: in another
// process, at moments spread over the whole save. Whatever the moment, the other program's
// bytes end in the note or in a copy beside it, and the status never says "saved" over a
// file that is not what the page shows. Then file systems whose timestamps cannot tell two
// writes apart.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "commands/vault/vault_commands.hpp"
#include "document_commands.hpp"
#include "fs/testing/fs_util_testing.hpp"
#include "fs/testing/small_disk.hpp"

namespace inkforge::documents {
namespace {

namespace fs = std::filesystem;
using storage_testing::TempTree;

const std::string kPageText = "# 页面\n\n" + std::string(1 << 20, 'p') + "\n";
const std::string kOldText = "# 旧\n\n" + std::string(1 << 20, 'o') + "\n";
const std::string kOtherText = "# 其他程序\n\n" + std::string(1 << 20, 'x') + "\n";
const std::string kAppended = "\n另一个程序追加的一行\n";

enum class Writer { AppendInPlace, WriteAndRename };

// The other program: waits for the word, then for `delay`, then writes. Its exit status says
// whether its bytes went into a file no name leads to any more (an append through a
// descriptor opened just before the file was replaced: no program that saves by renaming can
// keep those).
pid_t start_writer(Writer writer, const std::string& note, std::chrono::microseconds delay,
                   int go) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  char byte;
  if (::read(go, &byte, 1) != 1) _exit(2);
  struct timespec wait {
    0, static_cast<long>(delay.count()) * 1000
  };
  ::nanosleep(&wait, nullptr);
  if (writer == Writer::AppendInPlace) {
    int fd = ::open(note.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) _exit(2);
    if (::write(fd, kAppended.data(), kAppended.size()) != static_cast<ssize_t>(kAppended.size()))
      _exit(2);
    struct stat st;
    _exit(::fstat(fd, &st) == 0 && st.st_nlink == 0 ? 1 : 0);
  }
  const std::string staged = note + ".other";
  int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) _exit(2);
  if (::write(fd, kOtherText.data(), kOtherText.size()) != static_cast<ssize_t>(kOtherText.size()))
    _exit(2);
  ::close(fd);
  _exit(::rename(staged.c_str(), note.c_str()) == 0 ? 0 : 2);
}

class NoteSaveRaceTest : public TempTree {
 protected:
  Json reply(const CommandResult& result) {
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? *result : Json();
  }
  // The copies beside the note, with their text.
  std::vector<std::string> copies_of(const std::string& note) {
    std::vector<std::string> texts;
    const std::string stem = fs::path(note).stem().string() + "（";
    for (const auto& entry : fs::directory_iterator(fs::path(note).parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(stem)) {
        texts.push_back(read(entry.path().string()));
        fs::remove(entry.path());
      }
    }
    return texts;
  }
};

TEST_F(NoteSaveRaceTest, AnotherProgramWritingDuringOrRightAfterTheSaveLosesNothing) {
  struct Case {
    std::string label;
    Writer writer;
    bool hard_linked_import;
  } cases[] = {
      {"append in place", Writer::AppendInPlace, false},
      {"write and rename", Writer::WriteAndRename, false},
      {"append in place, hard-linked import", Writer::AppendInPlace, true},
      {"write and rename, hard-linked import", Writer::WriteAndRename, true},
  };
  constexpr int kRounds = 40;
  std::mt19937 random(20261218);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(vault_);
    fs::remove_all(outside_);
    fs::remove_all(in_root("config"));
    fs::create_directories(vault_);
    fs::create_directories(outside_);
    std::string note = in_vault("n.md");
    std::string source;
    if (c.hard_linked_import) {
      source = in_outside("n.md");
      write(source, kOldText);
      auto imported = vault::import_external_markdown(folders(), vault_, source);
      ASSERT_TRUE(imported.ok()) << imported.error();
      note = imported->get<std::string>();
    }
    // How long one save takes here, so that the other program's moments cover all of it.
    write(note, kOldText);
    auto started = std::chrono::steady_clock::now();
    reply(save_note(folders(), note, kPageText, vault_, std::nullopt));
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        (std::chrono::steady_clock::now() - started) * 2);

    int outcomes[4] = {};  // refused as changed, lost, kept as copy, changed after it
    int unreachable = 0;
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_TRUE(write_file(folders(), note, kOldText, vault_).ok());
      copies_of(note);
      const std::string version = reply(read_note(folders(), note, vault_))["version"];
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, static_cast<long>(span.count()))(random));
      pid_t writer = start_writer(c.writer, note, delay, go[0]);
      ASSERT_GT(writer, 0);
      ASSERT_EQ(::write(go[1], "!", 1), 1);
      Json saved = reply(save_note(folders(), note, kPageText, vault_, version));
      int status = 0;
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
      ::close(go[0]);
      ::close(go[1]);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
      if (WEXITSTATUS(status) == 1) {
        ++unreachable;
        continue;
      }

      const std::string on_disk = read(note);
      const std::vector<std::string> copies = copies_of(note);
      const std::string other =
          c.writer == Writer::AppendInPlace ? kOldText + kAppended : kOtherText;
      SCOPED_TRACE("round " + std::to_string(round) + ", state " + saved.value("state", ""));
      if (saved["state"] == "changed") {
        // Seen before anything was written: the page keeps its text and asks.
        EXPECT_EQ(on_disk, other);
        EXPECT_TRUE(copies.empty());
        ++outcomes[0];
        continue;
      }
      ASSERT_EQ(saved["state"], "saved");
      if (!copies.empty()) {
        // Written between the check and the rename: kept beside the note, and the page told.
        EXPECT_EQ(copies, std::vector<std::string>{other});
        EXPECT_EQ(saved["otherCopies"].size(), 1u);
        EXPECT_EQ(on_disk, kPageText);
        ++outcomes[2];
      } else if (on_disk == kPageText) {
        // The other program wrote, before the rename or after it: its bytes are nowhere.
        ADD_FAILURE() << "the other program's text was lost";
        ++outcomes[1];
      } else {
        // Written after the save: the file is the other program's, and the version the page
        // took from the save says so at the next check.
        EXPECT_EQ(on_disk, c.writer == Writer::AppendInPlace ? kPageText + kAppended : kOtherText);
        EXPECT_EQ(reply(check_note(folders(), note, vault_, saved["version"]))["state"], "changed");
        ++outcomes[3];
      }
      if (c.hard_linked_import && on_disk == kPageText) {
        EXPECT_EQ(read(source), kPageText);
      }
    }
    std::printf("%s: %d refused, %d lost, %d kept as a copy, %d changed after, %d unreachable\n",
                c.label.c_str(), outcomes[0], outcomes[1], outcomes[2], outcomes[3], unreachable);
  }
}

// Another editor saves a copied import's source (on another file system) while the note is
// saved and its text written back: the other editor's text ends in the source, the note or a
// copy beside the note.
TEST_F(NoteSaveRaceTest, AnotherEditorSavingACopiedImportsSourceDuringTheSaveLosesNothing) {
  struct stat tmp {
  }, shm{};
  if (::stat(root_.c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system to import from";
  }
  std::string far = "/dev/shm/ikf-race-XXXXXX";
  ASSERT_NE(::mkdtemp(far.data()), nullptr);
  const std::string source = far + "/远处.md";
  write(source, kOldText);
  auto imported = vault::import_external_markdown(folders(), vault_, source);
  ASSERT_TRUE(imported.ok()) << imported.error();
  const std::string note = imported->get<std::string>();
  auto started = std::chrono::steady_clock::now();
  reply(save_note(folders(), note, kPageText, vault_, std::nullopt));
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      (std::chrono::steady_clock::now() - started) * 2);
  std::mt19937 random(41);
  int kept = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(write_file(folders(), note, kOldText, vault_).ok());
    ASSERT_EQ(read(source), kOldText);
    copies_of(note);
    const std::string version = reply(read_note(folders(), note, vault_))["version"];
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, static_cast<long>(span.count()))(random));
    pid_t writer = start_writer(Writer::WriteAndRename, source, delay, go[0]);
    ASSERT_GT(writer, 0);
    ASSERT_EQ(::write(go[1], "!", 1), 1);
    Json saved = reply(save_note(folders(), note, kPageText, vault_, version));
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ::close(go[0]);
    ::close(go[1]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> copies = copies_of(note);
    const bool somewhere = read(source) == kOtherText || read(note) == kOtherText ||
                           std::find(copies.begin(), copies.end(), kOtherText) != copies.end();
    EXPECT_TRUE(somewhere) << "the other editor's text was lost, state " << saved["state"];
    if (saved["state"] == "saved") EXPECT_EQ(read(note), kPageText);
    kept += copies.empty() ? 0 : 1;
  }
  std::printf("copied import: %d of 40 saves kept the other editor's text as a copy\n", kept);
  fs::remove_all(far);
}

// The disks the checks are tried on: one whose timestamps are whole seconds, and the usual.
TEST_F(NoteSaveRaceTest, ChangesTheTimestampsCannotShowAndRewritesOfTheSameBytes) {
  disk_testing::CoarseClockDisk coarse;
  std::string refused = ::geteuid() == 0 ? coarse.mount() : "mounting needs root";
  if (!refused.empty()) std::printf("coarse timestamps not tried: %s\n", refused.c_str());
  std::vector<std::pair<std::string, std::string>> disks = {{"usual disk", root_ + "/plain"}};
  if (refused.empty()) disks.insert(disks.begin(), {"whole-second timestamps", coarse.root()});

  auto rewrite_in_place = [](const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  auto rewrite_by_rename = [](const std::string& path, const std::string& bytes) {
    write(path + ".new", bytes);
    fs::rename(path + ".new", path);
  };
  struct Case {
    std::string label;
    bool after_a_save;  // else after the note was read
    std::function<void(const std::string& note)> outside;
    std::string state;
  } cases[] = {
      {"the same size rewritten in place", false,
       [&](const std::string& n) { rewrite_in_place(n, "另一段文字"); }, "changed"},
      {"the same size rewritten in place after a save", true,
       [&](const std::string& n) { rewrite_in_place(n, "另一段文字"); }, "changed"},
      {"rewritten with its old times put back", false,
       [&](const std::string& n) {
         struct stat before {};
         ASSERT_EQ(::stat(n.c_str(), &before), 0);
         rewrite_in_place(n, "另一段文字");
         struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, n.c_str(), times, 0), 0);
       },
       "changed"},
      {"the same bytes written again in place", false,
       [&](const std::string& n) { rewrite_in_place(n, "原来的文字"); }, "same"},
      {"the same bytes written again through a rename", true,
       [&](const std::string& n) { rewrite_by_rename(n, "原来的文字"); }, "same"},
  };
  for (const auto& [disk, folder] : disks) {
    for (const auto& c : cases) {
      SCOPED_TRACE(disk + ": " + c.label);
      fs::remove_all(folder + "/v");
      fs::create_directories(folder + "/v");
      const std::string note = folder + "/v/n.md";
      write(note, c.after_a_save ? "x" : "原来的文字");
      std::string version = reply(read_note(folders(), note, std::nullopt))["version"];
      if (c.after_a_save) {
        Json saved = reply(save_note(folders(), note, "原来的文字", std::nullopt, version));
        ASSERT_EQ(saved["state"], "saved");
        version = saved["version"];
      }
      c.outside(note);
      const std::string on_disk = read(note);
      Json checked = reply(check_note(folders(), note, std::nullopt, version));
      EXPECT_EQ(checked["state"], c.state);
      Json saved = reply(save_note(folders(), note, "页面的文字", std::nullopt, version));
      if (c.state == "same") {
        // No change at all: saved, and the new version taken silently.
        EXPECT_EQ(saved["state"], "saved");
        EXPECT_EQ(read(note), "页面的文字");
        EXPECT_EQ(reply(check_note(folders(), note, std::nullopt, checked["version"]))["state"],
                  "changed");
      } else {
        EXPECT_EQ(saved["state"], "changed");
        EXPECT_EQ(read(note), on_disk);
      }
    }
  }
}

}  // namespace
}  // namespace inkforge::documents

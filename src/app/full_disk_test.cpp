// Every command that writes a file of the user's, run on a disk that is full: the command
// fails with the disk's own reason and the file keeps every old byte.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "dispatch.hpp"
#include "fs/testing/small_disk.hpp"
#include "lib/app_identity.hpp"
#include "lib/known_folders.hpp"

namespace inkforge {
namespace {

// A secret store that holds no key and keeps nothing written to it.
class NoSecrets final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override { return std::optional<std::string>{}; }
  Result<void> write(std::string_view) override { return {}; }
  Result<void> remove() override { return {}; }
};

class DiskApp final : public AppHandle {
 public:
  // Both folders sit under the small disk's root, so the config files the cases expect at config/
  // plus kAppIdentifier are on that disk.
  explicit DiskApp(const std::string& root) : folders_(root + "/config", root + "/documents") {}
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return secrets_; }
  void emit(std::string_view, const Json&) override {}
  void request_exit(int) override {}

 private:
  FixedKnownFolders folders_;
  NoSecrets secrets_;
};

// The reply of a synchronous command: its value's JSON, or "error: <message>".
std::string run(CommandContext& context, const std::string& name, Json args) {
  // Stays empty if the responder is never called, which the caller sees as "no reply". These
  // commands are synchronous, so any reply arrives before handle_invoke returns.
  std::optional<std::string> reply;
  CommandRequest request;
  request.command_name = name;
  request.arguments = std::move(args);
  request.responder = [&](CommandResult result) {
    // A success is its JSON text, so a command that replies null gives "null".
    reply = result ? result->dump() : "error: " + result.error();
  };
  handle_invoke(std::move(request), context);
  return reply.value_or("no reply");
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Disk { NoSpace, NoInodes };

// One saving command: the call that writes the file first, the one that finds the disk full,
// and the message it must fail with.
struct Save {
  const char* command;
  std::string file;  // below the disk's root
  Json first, second;
  const char* failure;
};

// In each case the second call writes more than the first, so it needs room that the full disk no
// longer has.
std::vector<Save> saves(const std::string& root) {
  std::string vault = root + "/v";
  std::string config = std::string("config/") + std::string(kAppIdentifier);
  auto ai = [](const char* model) {
    return Json{{"config",
                 {{"enabled", true},
                  {"provider", "openai"},
                  {"baseUrl", "https://example.invalid/v1"},
                  {"apiKey", ""},
                  {"model", model},
                  {"timeoutMs", 60000}}}};
  };
  // Two thousand paths make the second config and order files much larger than the first ones.
  Json many = Json::array();
  for (int i = 0; i < 2000; ++i) many.push_back(vault + "/note-" + std::to_string(i) + ".md");
  return {
      {"write_file",
       "v/note.md",
       {{"path", vault + "/note.md"},
        {"content", std::string(100'000, 'o')},
        {"vaultPath", nullptr}},
       {{"path", vault + "/note.md"}, {"content", std::string(150'000, 'N')}, {"vaultPath", vault}},
       "写入失败: No space left on device"},
      // A name with no room for a temporary name beside it is written in place.
      {"write_file",
       "v/" + std::string(252, 'n') + ".md",
       {{"path", vault + "/" + std::string(252, 'n') + ".md"},
        {"content", std::string(100'000, 'o')},
        {"vaultPath", nullptr}},
       {{"path", vault + "/" + std::string(252, 'n') + ".md"},
        {"content", std::string(150'000, 'N')},
        {"vaultPath", nullptr}},
       "写入失败: No space left on device"},
      {"save_config",
       config + "/config.json",
       {{"config",
         {{"vault_path", vault}, {"last_opened_file", nullptr}, {"recent_files", Json::array()}}}},
       {{"config", {{"vault_path", vault}, {"last_opened_file", nullptr}, {"recent_files", many}}}},
       "写入配置失败: No space left on device"},
      {"save_vault_order",
       "v/.inkforge-order.json",
       {{"vaultPath", vault}, {"order", {{"", {"a.md", "b.md"}}}}},
       {{"vaultPath", vault}, {"order", {{"", many}}}},
       "保存排序失败: No space left on device"},
      {"save_ai_config", config + "/ai-config.json", ai("first"), ai("second"),
       "写入 AI 配置失败: No space left on device"},
  };
}

// For each kind of full disk and each saving command, a fresh small disk is mounted and the first
// call writes the file. The disk is then filled, and the second call must fail with the expected
// message while the file stays byte for byte as it was.
TEST(FullDiskTest, SavingCommandsKeepEveryOldByteWhenTheDiskIsFull) {
  struct Situation {
    const char* what;
    Disk disk;
  } situations[] = {{"no space", Disk::NoSpace}, {"no inode", Disk::NoInodes}};
  for (const auto& situation : situations) {
    // The open-ended loop mounts a new disk for each case and builds the cases against that disk's
    // root, stopping once i passes the last case.
    for (std::size_t i = 0;; ++i) {
      disk_testing::SmallDisk disk;
      // A non-empty refusal from mount means no small disk could be made here, so the whole test
      // is skipped.
      if (std::string refused = disk.mount(1024, 64); !refused.empty()) {
        GTEST_SKIP() << refused << "; the full-disk cases need a small tmpfs of their own";
      }
      auto all = saves(disk.root());
      if (i >= all.size()) break;
      const Save& save = all[i];
      SCOPED_TRACE(std::string(situation.what) + ", " + save.command + " " +
                   save.file.substr(0, 20));
      DiskApp app(disk.root());
      OpenedFilesState opened;
      CommandContext context{app, opened};
      // The vault folder must exist before the first save into it.
      ASSERT_EQ(::mkdir((disk.root() + "/v").c_str(), 0755), 0);
      // The first call runs on an empty disk and must reply null.
      ASSERT_EQ(run(context, save.command, save.first), "null");
      std::string path = disk.root() + "/" + save.file;
      std::string before = read(path);
      // A non-empty starting file is what gives the later unchanged-bytes check its meaning.
      ASSERT_FALSE(before.empty());

      if (situation.disk == Disk::NoSpace) disk.use_up_space();
      if (situation.disk == Disk::NoInodes) disk.use_up_inodes();
      std::string reply = run(context, save.command, save.second);

      // Only the long-name write_file case takes this path, and only when inodes run out rather
      // than blocks.
      if (situation.disk == Disk::NoInodes && save.file.size() > 200) {
        // Written in place, which needs no new inode: the save goes through whole.
        EXPECT_EQ(reply, "null");
        EXPECT_EQ(read(path), save.second["content"].get<std::string>());
      } else {
        EXPECT_EQ(reply, std::string("error: ") + save.failure);
        std::string after = read(path);
        // Prints only the sizes, because the content runs to a hundred thousand bytes or more.
        EXPECT_TRUE(after == before) << after.size() << " bytes instead of " << before.size();
      }
    }
  }
}

}  // namespace
}  // namespace inkforge

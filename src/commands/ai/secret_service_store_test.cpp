// The Secret Service store against a real session keyring (run the tests inside
// scripts/session.sh), and its refusal to work without one.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ai_commands.hpp"
#include "testing/ai_test_support.hpp"

namespace inkforge::ai {
namespace {

using testing::read_text;
using testing::TempDir;

// An application handle whose secrets go to the real store.
class KeyringApp final : public AppHandle {
 public:
  // The settings folders live under `root` with a second folder that does not exist, while secrets
  // go to the real store.
  explicit KeyringApp(std::filesystem::path root)
      : folders_(std::move(root), "/nonexistent"), store_(make_secret_store()) {}
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return *store_; }
  // Events and exit requests are dropped because these tests look only at the file and the
  // keyring.
  void emit(std::string_view, const Json&) override {}
  void request_exit(int) override {}

 private:
  FixedKnownFolders folders_;
  std::unique_ptr<SecretStore> store_;
};

// What secret-tool, a separate client of the service, sees under our attribute.
std::string seen_by_secret_tool(const char* verb) {
  // Errors from the tool are discarded, so the result is only what it prints; the tests compare it
  // exactly, with no trailing newline.
  std::string command =
      std::string("secret-tool ") + verb + " purpose assistant-api-key 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  // This marker never equals an expected value, so any comparison against it fails.
  if (pipe == nullptr) return "<no secret-tool>";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

class SecretServiceStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a session bus each test is skipped rather than failed.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs a session bus with an unlocked secret service: run the tests "
                      "through scripts/session.sh";
    }
    // Each test starts with no item, and a service that cannot be reached fails setup here.
    ASSERT_TRUE(store->remove());
  }
  void TearDown() override {
    // The result is ignored so that cleanup cannot hide the test's own failure.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) (void)store->remove();
  }

  std::unique_ptr<SecretStore> store = make_secret_store();
};

TEST_F(SecretServiceStore, WritesReadsReplacesAndRemovesOneItem) {
  auto empty = store->read();
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_FALSE(empty->has_value());

  // The first key holds non-ASCII text; the second write must replace it, not add to it.
  ASSERT_TRUE(store->write("sk-first ü 密钥"));
  ASSERT_TRUE(store->write("sk-second-key"));
  auto stored = store->read();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->value_or("<none>"), "sk-second-key");
  EXPECT_EQ(seen_by_secret_tool("lookup"), "sk-second-key");
  std::string items = seen_by_secret_tool("search --all");
  EXPECT_NE(items.find("label = Scrivlet · Inkforge AI API Key"), std::string::npos) << items;
  EXPECT_NE(items.find("schema = com.velmora.inkforge.ApiKey"), std::string::npos) << items;
  // Each listed item starts with a "[/" path header, so finding a second one means more than one
  // item.
  EXPECT_EQ(items.find("[/", items.find("[/") + 1), std::string::npos) << "one item: " << items;

  ASSERT_TRUE(store->remove());
  // Removing when nothing is stored must also succeed.
  ASSERT_TRUE(store->remove()) << "removing nothing succeeds";
  auto removed = store->read();
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->has_value());
  EXPECT_EQ(seen_by_secret_tool("lookup"), "");
}

TEST_F(SecretServiceStore, SettingsKeepTheKeyInTheKeyringOnly) {
  TempDir temp;
  KeyringApp app(temp.path());
  AiConfig config;
  config.enabled = true;
  // Blanks around the key are trimmed before it is stored, as the lookup below shows; the file
  // keeps an empty apiKey and no mention of the keyring.
  config.api_key = " sk-keyring-abcdef9876 ";
  ASSERT_TRUE(save_ai_config(app, config));
  std::string file = read_text(temp.path() / "com.velmora.inkforge" / "ai-config.json");
  EXPECT_NE(file.find("\"apiKey\": \"\","), std::string::npos) << file;
  EXPECT_EQ(file.find("keyring"), std::string::npos) << file;
  EXPECT_EQ(seen_by_secret_tool("lookup"), "sk-keyring-abcdef9876");

  auto view = load_ai_config(app);
  ASSERT_TRUE(view) << view.error();
  // The hint keeps the first four and the last four characters of the trimmed key.
  EXPECT_EQ((*view)["apiKeyHint"], "sk-k…9876");

  ASSERT_TRUE(clear_ai_api_key(app));
  EXPECT_EQ(seen_by_secret_tool("lookup"), "");
  EXPECT_EQ((*load_ai_config(app))["hasApiKey"], false);
}

// The assistant's tasks read the key from worker threads while the page may save it.
TEST_F(SecretServiceStore, ReadsFromSeveralThreadsWhileWriting) {
  // Six readers, each with its own store, read while the main thread alternates the value. Any
  // failed read, missing value or other text counts as bad.
  ASSERT_TRUE(store->write("sk-one"));
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      auto own = make_secret_store();
      for (int i = 0; i < 15; ++i) {
        auto value = own->read();
        if (!value || !value->has_value() || (**value != "sk-one" && **value != "sk-two")) ++bad;
      }
    });
  }
  // Odd i writes "sk-one" and even i writes "sk-two", so only these two values may ever be read.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(store->write(i % 2 ? "sk-one" : "sk-two"));
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad, 0);
}

TEST(SecretServiceStoreInput, KeyWithNulIsRefusedRatherThanCut) {
  // The explicit length keeps the NUL, and the refusal comes before any connection, so no bus or
  // fixture is needed.
  auto written = make_secret_store()->write(std::string("sk-a\0b", 6));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "the key contains a NUL character");
}

// Without a reachable service nothing falls back to a file: every operation fails, and the
// key shows up nowhere. Runs in a fresh process so the bus address is read anew.
TEST(SecretServiceStoreUnreachable, SettingsFailInsteadOfFallingBack) {
  // The block runs in a child process whose bus address points at a missing socket. The file is
  // checked for absence before it is written by hand, so load must fail on the key lookup. The
  // child exits 0 only if all three calls fail with the config prefixes and the save error does
  // not quote the key.
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ikf-bus", 1);
        TempDir temp;
        KeyringApp app(temp.path());
        AiConfig config;
        config.enabled = true;
        config.api_key = "sk-must-not-leak-42";
        auto saved = save_ai_config(app, config);
        auto cleared = clear_ai_api_key(app);
        auto path = temp.path() / "com.velmora.inkforge" / "ai-config.json";
        bool nothing_written = !std::filesystem::exists(path);
        testing::write_text(path, serialize_ai_config(config));
        auto loaded = load_ai_config(app);
        std::fprintf(stderr, "save: %s\nclear: %s\nload: %s\n",
                     saved ? "ok" : saved.error().c_str(), cleared ? "ok" : cleared.error().c_str(),
                     loaded ? "ok" : loaded.error().c_str());
        bool good = !saved && saved.error().starts_with("写入 AI 配置失败: ") && !cleared &&
                    cleared.error().starts_with("写入 AI 配置失败: ") && !loaded &&
                    loaded.error().starts_with("读取 AI 配置失败: ") && nothing_written &&
                    saved.error().find("sk-must") == std::string::npos;
        std::exit(good ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "save: 写入 AI 配置失败: .+\nclear: 写入 AI 配置失败: .+\nload: 读取 AI 配置失败: .+");
}

}  // namespace
}  // namespace inkforge::ai

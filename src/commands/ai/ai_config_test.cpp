/*
 * Tests the assistant settings end to end through a fake app rooted in a temporary folder. The
 * fixture's helpers mirror the page's calls: save decodes an argument with decode_ai_config and
 * passes it to save_ai_config, and load returns the view from load_ai_config. Each helper turns
 * its result into compact JSON or into an "err"/"rejected" text. The fake secret store exposes the
 * key it holds and has switches that make it fail. The tests check that the key only ever reaches
 * the store, that the file is replaced whole, and that folder, file or store failures leave the
 * stored settings untouched.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ai_commands.hpp"
#include "testing/ai_test_support.hpp"

namespace inkforge::ai {
namespace {

using testing::FakeApp;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The exact pretty-printed text serialize_ai_config writes for default settings, empty "apiKey"
// included; tests compare file contents with it byte for byte.
const char* const kDefaultsFile =
    "{\n"
    "  \"enabled\": false,\n"
    "  \"provider\": \"openai\",\n"
    "  \"baseUrl\": \"https://api.openai.com/v1\",\n"
    "  \"apiKey\": \"\",\n"
    "  \"model\": \"gpt-4o-mini\",\n"
    "  \"timeoutMs\": 60000\n"
    "}";

class AiSettings : public ::testing::Test {
 protected:
  // The app folder under the temporary configuration root, named by the identifier that
  // ai_config_path appends.
  std::filesystem::path folder() const { return temp.path() / "com.velmora.inkforge"; }
  std::filesystem::path file() const { return folder() / "ai-config.json"; }
  std::string load() {
    auto view = load_ai_config(app);
    // A failure becomes "err " plus its message, so one string comparison covers both outcomes.
    return view ? dump_compact(*view) : "err " + view.error();
  }
  std::string save(const Json& config) {
    auto decoded = decode_ai_config(config);
    // A decoding failure is reported as "rejected " and save_ai_config is never called, so nothing
    // is written.
    if (!decoded) return "rejected " + decoded.error();
    auto saved = save_ai_config(app, *decoded);
    return saved ? dump_compact(*saved) : "err " + saved.error();
  }

  TempDir temp;
  FakeApp app{temp.path()};
};

// With no file, load returns the defaults without asking the store, yet ai_config_path has already
// created the folder.
TEST_F(AiSettings, FirstRunCreatesTheFolderButNoFile) {
  EXPECT_EQ(load(),
            R"({"enabled":false,"provider":"openai","baseUrl":"https://api.openai.com/v1",)"
            R"("model":"gpt-4o-mini","timeoutMs":60000,"hasApiKey":false,"apiKeyHint":null})");
  EXPECT_TRUE(std::filesystem::is_directory(folder()));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(AiSettings, ClearOnFirstRunWritesTheDefaultsFile) {
  // A key already in the store is removed on clear even though no file exists yet: clear reads the
  // defaults, empties the key and stores both.
  app.secrets.secret = "left over from another install";
  auto cleared = clear_ai_api_key(app);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(*cleared, Json(nullptr));
  EXPECT_EQ(read_text(file()), kDefaultsFile);
  EXPECT_FALSE(app.secrets.secret.has_value());
}

TEST_F(AiSettings, SaveKeepsTheKeyOutOfTheFile) {
  // Only the key is trimmed before storing; the base URL keeps its trailing blank. The unknown
  // "extra" key is ignored.
  EXPECT_EQ(save({{"enabled", true},
                  {"provider", "custom"},
                  {"baseUrl", "http://中文.example/v1 "},
                  {"apiKey", "  sk-proj-abcdefgh1234\t"},
                  {"model", "deepseek-chat"},
                  {"timeoutMs", 30000},
                  {"extra", 1}}),
            "null");
  EXPECT_EQ(app.secrets.secret, "sk-proj-abcdefgh1234");
  EXPECT_EQ(read_text(file()),
            "{\n"
            "  \"enabled\": true,\n"
            "  \"provider\": \"custom\",\n"
            "  \"baseUrl\": \"http://中文.example/v1 \",\n"
            "  \"apiKey\": \"\",\n"
            "  \"model\": \"deepseek-chat\",\n"
            "  \"timeoutMs\": 30000\n"
            "}");
  // The trimmed key has 20 characters, so the hint is its first four, "sk-p", and its last four,
  // "1234".
  EXPECT_EQ(
      load(),
      R"({"enabled":true,"provider":"custom","baseUrl":"http://中文.example/v1 ",)"
      R"("model":"deepseek-chat","timeoutMs":30000,"hasApiKey":true,"apiKeyHint":"sk-p…1234"})");

  SCOPED_TRACE("a blank key keeps the stored one; missing fields take their defaults");
  // This key is blank after trimming, full-width space included, so the stored key is kept. The
  // other fields take their defaults, because decoding starts from default_ai_config.
  EXPECT_EQ(save({{"apiKey", " \u3000 "}}), "null");
  EXPECT_EQ(app.secrets.secret, "sk-proj-abcdefgh1234");
  EXPECT_EQ(save(Json::object()), "null");
  EXPECT_EQ(app.secrets.secret, "sk-proj-abcdefgh1234");
  // Saving the empty object writes each field's default, so the file matches the defaults text
  // again while the key stays in the store.
  EXPECT_EQ(read_text(file()), kDefaultsFile);

  SCOPED_TRACE("clearing removes the secret");
  ASSERT_TRUE(clear_ai_api_key(app));
  EXPECT_FALSE(app.secrets.secret.has_value());
  EXPECT_EQ(read_text(file()), kDefaultsFile);
}

TEST_F(AiSettings, SaveReplacesTheFileWholeNeverRewritingItInPlace) {
  ASSERT_EQ(save({{"model", "first"}}), "null");
  std::string before = read_text(file());
  // A reader that opened the old file (or a crash mid-save) must still see the old settings.
  std::ifstream old_reader(file(), std::ios::binary);
  ASSERT_TRUE(old_reader);
  ASSERT_EQ(save({{"model", "second"}}), "null");
  std::string seen((std::istreambuf_iterator<char>(old_reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, before);
  EXPECT_NE(read_text(file()).find("\"second\""), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    names.push_back(entry.path().filename().string());
  }
  // Only the settings file may remain in the folder after the save.
  EXPECT_EQ(names, std::vector<std::string>{"ai-config.json"}) << "no temporary file is left";
}

TEST_F(AiSettings, TimeoutIsRaisedToTheFloorOnly) {
  // The floor applies on save only: values under MIN_AI_TIMEOUT_MS rise to 5000, and anything at
  // or above it is kept, up to the largest 64-bit value.
  struct Case {
    std::uint64_t given, stored;
  } cases[] = {{0, 5000},    {3000, 5000},     {5000, 5000},
               {5001, 5001}, {600000, 600000}, {18446744073709551615u, 18446744073709551615u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(save({{"timeoutMs", c.given}}), "null");
    auto config = read_ai_config(app);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->timeout_ms, c.stored);
  }
}

TEST_F(AiSettings, ConfigArgumentDecoding) {
  struct Case {
    Json config;
    std::string expected;
  } cases[] = {
      {{{"timeoutMs", -1}},
       "rejected `timeoutMs`: invalid value: number -1, expected an unsigned 64-bit whole number"},
      {{{"timeoutMs", 1.5}},
       "rejected `timeoutMs`: invalid value: number 1.5, expected an unsigned 64-bit whole number"},
      {{{"timeoutMs", "60000"}},
       "rejected `timeoutMs`: invalid type: string, expected an unsigned 64-bit whole number"},
      {{{"model", nullptr}}, "rejected `model`: invalid type: null, expected a string"},
      {{{"enabled", 1}}, "rejected `enabled`: invalid value: number 1, expected true or false"},
      {{{"Enabled", true}}, "null"},  // keys are case-sensitive; unknown ones are skipped
      {Json::array(), "rejected invalid type: array, expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.dump());
    EXPECT_EQ(save(c.config), c.expected);
  }
  // Every rejected argument writes nothing, and the one accepted case holds only an unknown key,
  // so the file holds exactly the defaults.
  EXPECT_EQ(read_text(file()), kDefaultsFile);
}

// The hint threshold counts characters, not bytes: the 16-character CJK key gets a hint although
// it is 48 bytes in UTF-8, while 15 ASCII characters get none.
TEST_F(AiSettings, KeyHintByCharacters) {
  struct Case {
    const char* key;
    const char* view_tail;
  } cases[] = {
      {"", R"("hasApiKey":false,"apiKeyHint":null})"},
      {" \u3000\t", R"("hasApiKey":false,"apiKeyHint":null})"},
      {"1234567", R"("hasApiKey":true,"apiKeyHint":null})"},
      {"12345678", R"("hasApiKey":true,"apiKeyHint":null})"},
      {"123456789012345", R"("hasApiKey":true,"apiKeyHint":null})"},
      {"  abcdefghijklmnop  ", R"("hasApiKey":true,"apiKeyHint":"abcd…mnop"})"},
      {"密钥一二三四五六七八九十甲乙丙丁", R"("hasApiKey":true,"apiKeyHint":"密钥一二…甲乙丙丁"})"},
  };
  // A file must exist, because without one load never reads the store and every case would show no
  // key.
  write_text(file(), kDefaultsFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    app.secrets.secret = c.key;
    std::string view = load();
    EXPECT_TRUE(view.ends_with(c.view_tail)) << view;
  }
}

TEST_F(AiSettings, KeyFromAnOlderFileMovesToTheSecretStore) {
  std::string old_file = std::string(kDefaultsFile);
  // 12 is the length of `"apiKey": ""`, the text being replaced, so this builds a file of the
  // older kind that carries the key in clear.
  old_file.replace(old_file.find("\"apiKey\": \"\""), 12, "\"apiKey\": \"sk-old-file-key-99\"");
  write_text(file(), old_file);
  EXPECT_TRUE(load().ends_with(R"("hasApiKey":true,"apiKeyHint":"sk-o…y-99"})"));
  // Loading shows the file's key but moves nothing; the store is written only on save.
  EXPECT_FALSE(app.secrets.secret.has_value());

  // An empty key keeps the current one, here the file's. Because that key is not empty,
  // store_ai_config puts it in the store, and the file is written with an empty "apiKey".
  EXPECT_EQ(save({{"enabled", true}, {"apiKey", ""}}), "null");
  EXPECT_EQ(app.secrets.secret, "sk-old-file-key-99");
  std::string written = read_text(file());
  EXPECT_EQ(written.find("sk-old"), std::string::npos);
  EXPECT_NE(written.find("\"apiKey\": \"\""), std::string::npos);

  SCOPED_TRACE("the store wins over a file that still holds a key");
  write_text(file(), old_file);
  // with_stored_key replaces the file's key whenever the store holds one.
  app.secrets.secret = "sk-from-the-store";
  auto config = read_ai_config(app);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->api_key, "sk-from-the-store");

  SCOPED_TRACE("clearing an old file's key");
  app.secrets.secret.reset();
  ASSERT_TRUE(clear_ai_api_key(app));
  EXPECT_FALSE(app.secrets.secret.has_value());
  EXPECT_EQ(read_text(file()), kDefaultsFile);
}

// The file is parsed strictly. An empty file, text after the value, a byte-order mark or a
// repeated key each fail. Invalid UTF-8 is caught before parsing and reported with the byte offset
// where it starts.
TEST_F(AiSettings, FileDecoding) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the view, or the error
  } cases[] = {
      {"only enabled", R"({"enabled": true})",
       R"({"enabled":true,"provider":"openai","baseUrl":"https://api.openai.com/v1",)"
       R"("model":"gpt-4o-mini","timeoutMs":60000,"hasApiKey":false,"apiKeyHint":null})"},
      {"hand-written small timeout is shown as it is", R"({"timeoutMs": 10})",
       R"({"enabled":false,"provider":"openai","baseUrl":"https://api.openai.com/v1",)"
       R"("model":"gpt-4o-mini","timeoutMs":10,"hasApiKey":false,"apiKeyHint":null})"},
      {"model null", R"({"model": null})",
       "err 解析 AI 配置失败: `model`: invalid type: null, expected a string"},
      {"negative timeout", R"({"timeoutMs": -1})",
       "err 解析 AI 配置失败: `timeoutMs`: invalid value: number -1, expected an unsigned 64-bit "
       "whole number"},
      {"fractional timeout", R"({"timeoutMs": 1.5})",
       "err 解析 AI 配置失败: `timeoutMs`: invalid value: number 1.5, expected an unsigned 64-bit "
       "whole number"},
      {"empty file", "",
       "err 解析 AI 配置失败: [json.exception.parse_error.101] parse error at line 1, column 1: "
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal"},
      {"text after the brace", "{} x",
       "err 解析 AI 配置失败: [json.exception.parse_error.101] parse error at line 1, column 4: "
       "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of "
       "input"},
      {"byte-order mark", "\xEF\xBB\xBF{}",
       "err 解析 AI 配置失败: syntax error at line 1, column 1: unexpected byte-order mark"},
      {"duplicate key", R"({"model": "a", "model": "b"})",
       "err 解析 AI 配置失败: duplicate key \"model\""},
      {"not an object", "[]", "err 解析 AI 配置失败: invalid type: array, expected an object"},
      {"not UTF-8", "{\"provider\": \"\xFF\"}",
       "err 读取 AI 配置失败: the file is not valid UTF-8 (byte offset 14)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(file(), c.text);
    EXPECT_EQ(load(), c.expected);
    // Save and clear both read the current settings first, so a file that fails to load makes them
    // fail with the same message and stay unchanged.
    if (c.expected.starts_with("err ")) {
      SCOPED_TRACE("an unreadable file is never overwritten");
      EXPECT_EQ(save({{"enabled", true}}), c.expected);
      EXPECT_EQ(clear_ai_api_key(app).error(), c.expected.substr(4));
      EXPECT_EQ(read_text(file()), c.text);
    }
  }
}

TEST_F(AiSettings, FolderAndFileFailures) {
  {
    SCOPED_TRACE("a folder where the file should be");
    // A directory at the file's path passes stat, so it is not treated as missing; the read is
    // attempted and fails.
    std::filesystem::create_directories(file());
    EXPECT_EQ(load(), "err 读取 AI 配置失败: Is a directory");
    EXPECT_EQ(clear_ai_api_key(app).error(), "读取 AI 配置失败: Is a directory");
    std::filesystem::remove(file());
  }
  {
    SCOPED_TRACE("a file where the folder should be");
    TempDir other;
    // A plain file where the app folder should be makes create_directories fail.
    write_text(other.path() / "com.velmora.inkforge", "x");
    FakeApp blocked(other.path());
    EXPECT_EQ(load_ai_config(blocked).error(), "创建配置目录失败: Not a directory");
  }
  {
    SCOPED_TRACE("no configuration root");
    // Known folders without a configuration root: each command fails before it touches the store
    // or the disk.
    class NoFolders final : public KnownFolders {
     public:
      Result<std::filesystem::path> app_data_root() const override {
        return Error{"no user configuration folder"};
      }
      Result<std::filesystem::path> documents() const override { return Error{"none"}; }
    };
    class NoFolderApp final : public AppHandle {
     public:
      const KnownFolders& known_folders() const override { return folders; }
      SecretStore& secret_store() override { return secrets; }
      void emit(std::string_view, const Json&) override {}
      void request_exit(int) override {}
      NoFolders folders;
      testing::MemorySecretStore secrets;
    } rootless;
    EXPECT_EQ(load_ai_config(rootless).error(), "无法获取配置目录: no user configuration folder");
    EXPECT_EQ(clear_ai_api_key(rootless).error(), "无法获取配置目录: no user configuration folder");
  }
}

// There is no clear-text fallback: when the store fails, nothing is written anywhere.
TEST_F(AiSettings, SecretStoreFailuresAreNeverWorkedAround) {
  // Only the first 12 characters are compared: enough to see that the defaults came back with no
  // error.
  EXPECT_EQ(load().substr(0, 12), R"({"enabled":f)") << "no file: the store is not consulted";
  app.secrets.fail_write = true;
  EXPECT_EQ(save({{"enabled", true}, {"apiKey", "sk-never-in-a-file"}}),
            "err 写入 AI 配置失败: secret service unreachable");
  // The store is written before the file, so a failed store write leaves no file at all.
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Clear always goes through store_ai_config, which removes the key from the store when it is
  // empty, so the failing store makes clear fail too.
  EXPECT_EQ(clear_ai_api_key(app).error(), "写入 AI 配置失败: secret service unreachable");
  EXPECT_FALSE(std::filesystem::exists(file()));

  // Without a new key the store is left alone: the other settings still save.
  EXPECT_EQ(save({{"enabled", false}, {"timeoutMs", 90000}}), "null");
  EXPECT_NE(read_text(file()).find("\"timeoutMs\": 90000"), std::string::npos);

  write_text(file(), kDefaultsFile);
  // Once a file exists, reading asks the store, so a read failure reaches load and save alike;
  // save fails while reading the current settings, before it writes anything.
  app.secrets.fail_read = true;
  EXPECT_EQ(load(), "err 读取 AI 配置失败: secret service unreachable");
  EXPECT_EQ(save({{"apiKey", "sk-never-in-a-file"}}),
            "err 读取 AI 配置失败: secret service unreachable");
  EXPECT_EQ(read_text(file()), kDefaultsFile);
}

// validate_ai_config checks enabled, then the key, then the base URL, then the model; blank text
// counts as unset, full-width spaces included, and an empty expected text marks success.
TEST(AiSettingsValidation, FirstUnreadyFieldWins) {
  struct Case {
    bool enabled;
    const char* key;
    const char* base_url;
    const char* model;
    const char* expected;
  } cases[] = {
      {false, "", "", "", "AI 功能未启用，请先在设置中开启"},
      {true, " \t", "x", "m", "未配置 API Key"},
      {true, "k", " ", " ", "未配置 API Base URL"},
      {true, "k", "x", "\u3000\u3000", "未配置模型名称"},
      {true, "k", "x", "m", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    AiConfig config;
    config.enabled = c.enabled;
    config.api_key = c.key;
    config.base_url = c.base_url;
    config.model = c.model;
    auto valid = validate_ai_config(config);
    EXPECT_EQ(valid ? std::string() : valid.error(), c.expected);
  }
}

}  // namespace
}  // namespace inkforge::ai

/*
 * Tests the configuration commands against a temporary tree whose fixed known folders point into
 * it. Save tests compare the exact bytes written. Load tests feed hand-written files and compare
 * the reply text, including each decode error, strict-parse error and UTF-8 error. Further tests
 * cover unknown keys, a folder standing where the file or the configuration folder belongs, a
 * missing configuration root and whole-file replacement.
 */
#include "config.hpp"

#include <gtest/gtest.h>

#include "fs/testing/fs_util_testing.hpp"

namespace inkforge::vault {
namespace {

namespace fs = std::filesystem;
using storage_testing::MissingKnownFolders;
using storage_testing::reply_text;
using storage_testing::TempTree;
using storage_testing::TestApp;

class ConfigTest : public TempTree {
 protected:
  // The app-data root "cfg" joined with the application identifier, the same folder
  // config_folder_file builds.
  std::string config_dir() const { return in_root("cfg/com.velmora.inkforge"); }
  std::string config_file() const { return config_dir() + "/config.json"; }

  void SetUp() override {
    TempTree::SetUp();
    // Built only after TempTree::SetUp has made the root; app_ is built from folders_, so folders_
    // is emplaced first.
    folders_.emplace(in_root("cfg"), in_root("docs"));
    app_.emplace(*folders_);
  }

  std::optional<FixedKnownFolders> folders_;
  std::optional<TestApp> app_;
};

// The reply is compact JSON, while the saved file is indented.
constexpr const char* kDefaultReply =
    R"({"vault_path":null,"last_opened_file":null,"recent_files":[]})";

TEST_F(ConfigTest, FirstRunCreatesTheFolderButNotTheFile) {
  // config_file_path creates the folder even for a load, but nothing is written when the file is
  // missing.
  EXPECT_EQ(reply_text(load_config(*app_)), kDefaultReply);
  EXPECT_TRUE(fs::is_directory(config_dir()));
  EXPECT_FALSE(present(config_file()));
}

TEST_F(ConfigTest, SaveWritesTheExactText) {
  // The cases cover an escaped backslash and quote, non-ASCII text kept as is, array items
  // indented by four spaces and no final newline.
  struct Case {
    AppConfig config;
    std::string text;
  } cases[] = {
      {{"/home/u/Notes\\x", std::nullopt, {}},
       "{\n  \"vault_path\": \"/home/u/Notes\\\\x\",\n  \"last_opened_file\": null,\n"
       "  \"recent_files\": []\n}"},
      {{std::nullopt, "/v/日记/今天.md", {"/v/日记/今天.md", "/v/\"q\".md"}},
       "{\n  \"vault_path\": null,\n  \"last_opened_file\": \"/v/日记/今天.md\",\n"
       "  \"recent_files\": [\n    \"/v/日记/今天.md\",\n    \"/v/\\\"q\\\".md\"\n  ]\n}"},
      // Bytes that are not UTF-8 are replaced, never thrown on.
      {{"/v/\xff", std::nullopt, {}},
       "{\n  \"vault_path\": \"/v/\xEF\xBF\xBD\",\n  \"last_opened_file\": null,\n"
       "  \"recent_files\": []\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // On success save_config replies with JSON null.
    EXPECT_EQ(reply_text(save_config(*app_, c.config)), "null");
    EXPECT_EQ(read(config_file()), c.text);
  }
  // After three saves only the config file is left in the folder.
  EXPECT_EQ(tree(config_dir()), (std::set<std::string>{"config.json"}));  // no temporaries left
}

TEST_F(ConfigTest, SaveThenLoadGivesTheRecordBack) {
  // The repeated "/v/a.md" shows that recent_files keeps its duplicates and its order through a
  // round trip.
  AppConfig config{"/v", "/v/a.md", {"/v/a.md", "/v/b.md", "/v/a.md"}};
  ASSERT_TRUE(save_config(*app_, config));
  EXPECT_EQ(
      reply_text(load_config(*app_)),
      R"({"vault_path":"/v","last_opened_file":"/v/a.md","recent_files":["/v/a.md","/v/b.md","/v/a.md"]})");
}

TEST_F(ConfigTest, LoadDecodesTheFile) {
  // Accepted cases: a partial object filled with defaults, and an unknown nested key with trailing
  // white space. Refused cases: each type error, a non-object, a duplicate key, a leading
  // byte-order mark, empty input and trailing garbage. Invalid UTF-8 fails at reading, not at
  // parsing.
  struct Case {
    std::string file, reply;
  } cases[] = {
      {R"({"vault_path": null})", kDefaultReply},
      {R"({"vault_path": "/v", "theme": {"x": [1]}} )"
       "\n\t\r",
       R"({"vault_path":"/v","last_opened_file":null,"recent_files":[]})"},
      {R"({"recent_files": null})",
       "error: 解析配置失败: invalid type: null, expected an array of strings for key "
       "`recent_files`"},
      {R"({"recent_files": ["a", 1]})",
       "error: 解析配置失败: invalid type: number, expected a string in the array for key "
       "`recent_files`"},
      {R"({"vault_path": 5})",
       "error: 解析配置失败: invalid type: number, expected a string or null for key `vault_path`"},
      {R"(["/v"])", "error: 解析配置失败: invalid type: array, expected an object"},
      {R"({"vault_path": "/a", "vault_path": "/b"})",
       "error: 解析配置失败: duplicate key \"vault_path\""},
      {"\xEF\xBB\xBF{}",
       "error: 解析配置失败: syntax error at line 1, column 1: unexpected byte-order mark"},
      {"",
       "error: 解析配置失败: [json.exception.parse_error.101] parse error at line 1, column 1: "
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal"},
      {"{} x",
       "error: 解析配置失败: [json.exception.parse_error.101] parse error at line 1, column 4: "
       "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of "
       "input"},
      {"{\"vault_path\": \"\xff\"}", "error: 读取配置失败: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case overwrites the same file, so the cases do not depend on each other.
    write(config_file(), c.file);
    EXPECT_EQ(reply_text(load_config(*app_)), c.reply);
  }
}

TEST_F(ConfigTest, UnknownKeysAreGoneAfterTheNextSave) {
  write(config_file(), R"({"theme": "dark", "vault_path": "/v"})");
  auto loaded = load_config(*app_);
  ASSERT_TRUE(loaded);
  // load_config replies with the record's JSON, so the reply can be decoded straight back into an
  // AppConfig.
  auto config = decode_app_config(*loaded);
  ASSERT_TRUE(config);
  ASSERT_TRUE(save_config(*app_, *config));
  EXPECT_EQ(
      read(config_file()),
      "{\n  \"vault_path\": \"/v\",\n  \"last_opened_file\": null,\n  \"recent_files\": []\n}");
}

TEST_F(ConfigTest, FolderInThePlaceOfTheFile) {
  // A directory at the file's path makes both reading and replacing fail with the system's error
  // text, and the directory survives.
  fs::create_directories(config_file());
  EXPECT_EQ(reply_text(load_config(*app_)), "error: 读取配置失败: Is a directory");
  EXPECT_EQ(reply_text(save_config(*app_, AppConfig{})), "error: 写入配置失败: Is a directory");
  EXPECT_TRUE(fs::is_directory(config_file()));
}

TEST_F(ConfigTest, ConfigurationFolderFailures) {
  MissingKnownFolders missing;
  // MissingKnownFolders gives no app-data root, so both commands fail before any file access.
  TestApp no_folders(missing);
  EXPECT_EQ(reply_text(load_config(no_folders)),
            "error: 无法获取配置目录: no user configuration folder");
  EXPECT_EQ(reply_text(save_config(no_folders, AppConfig{})),
            "error: 无法获取配置目录: no user configuration folder");

  // A regular file at "cfg" makes folder creation fail for a load as well as a save, since both
  // create the folder.
  write(in_root("cfg"), "a file where the folder should be");
  EXPECT_EQ(reply_text(load_config(*app_)), "error: 创建配置目录失败: Not a directory");
  EXPECT_EQ(reply_text(save_config(*app_, AppConfig{})),
            "error: 创建配置目录失败: Not a directory");
}

TEST_F(ConfigTest, SaveReplacesTheFileWhole) {
  // The first record is longer than the second, so the final load also shows that no bytes of the
  // old text remain.
  ASSERT_TRUE(save_config(*app_, AppConfig{"/a-long-vault-path", "/x.md", {"/x.md"}}));
  ino_t before = status(config_file()).st_ino;
  ASSERT_TRUE(save_config(*app_, AppConfig{}));
  // A fresh file took the name: a crash mid-save leaves the old text, not a truncated one.
  EXPECT_NE(status(config_file()).st_ino, before);
  EXPECT_EQ(reply_text(load_config(*app_)), kDefaultReply);
}

// Calls decode_app_config directly and flattens each result to "vault|last|count" or to the error
// text.
TEST(ConfigDecodeTest, RecordArgument) {
  struct Case {
    std::string json, result;
  } cases[] = {
      {R"({"vault_path": "/v", "last_opened_file": null})", "/v||0"},
      {R"({"recent_files": ["a", "b"], "extra": 1})", "||2"},
      {R"({"recent_files": null})",
       "invalid type: null, expected an array of strings for key `recent_files`"},
      {R"({"last_opened_file": true})",
       "invalid type: boolean, expected a string or null for key `last_opened_file`"},
      {R"("text")", "invalid type: string, expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Parsed with Json::parse rather than parse_strict, so only the record rules of
    // decode_app_config are tested here.
    auto decoded = decode_app_config(Json::parse(c.json));
    std::string got = decoded ? decoded->vault_path.value_or("") + "|" +
                                    decoded->last_opened_file.value_or("") + "|" +
                                    std::to_string(decoded->recent_files.size())
                              : decoded.error();
    EXPECT_EQ(got, c.result);
  }
}

}  // namespace
}  // namespace inkforge::vault

/*
 * Tests of the vault order file. load_vault_order replies with the folder-to-names map held in a
 * dot-named JSON file at the top of the vault, and replies with {} for any file it cannot take
 * whole. save_vault_order rewrites that file as two-space indented JSON that holds only the order
 * key. Each test runs in a throw-away tree from the TempTree fixture, and reply_text renders each
 * command result as text to compare. The last test checks which argument shapes decode into the
 * map that a save takes.
 */
#include "order.hpp"

#include <gtest/gtest.h>

#include "fs/testing/fs_util_testing.hpp"

namespace inkforge::vault {
namespace {

namespace fs = std::filesystem;
using storage_testing::reply_text;
using storage_testing::TempTree;

class OrderTest : public TempTree {
 protected:
  // Path of the order file inside the test vault; every test reads, writes or replaces the file
  // here.
  std::string order_file() const { return in_vault(".inkforge-order.json"); }
};

// Each malformed file must give the same empty reply as a missing one. A duplicated key, a
// byte-order mark, trailing text and bytes that are not UTF-8 all make the whole file count as
// empty; no part of such a file is taken.
TEST_F(OrderTest, UnreadableOrMalformedFilesCountAsEmpty) {
  struct Case {
    std::string label, file;
  } cases[] = {
      {"invalid JSON", "{\"order\": "},
      {"empty", ""},
      {"no order", R"({"other": {}})"},
      {"order is a list", R"({"order": ["a.md"]})"},
      {"a key mapped to null", R"({"order": {"": ["a.md"], "b": null}})"},
      {"a name that is not text", R"({"order": {"": ["a.md", 3]}})"},
      {"a duplicated key", R"({"order": {"a": ["x.md"], "a": ["y.md"]}})"},
      {"a duplicated key outside", R"({"order": {}, "order": {"": []}})"},
      {"a byte-order mark", "\xEF\xBB\xBF{\"order\": {}}"},
      {"trailing text", R"({"order": {}} x)"},
      {"not UTF-8", "{\"order\": {\"\": [\"\xff\"]}}"},
  };
  EXPECT_EQ(reply_text(load_vault_order(vault_)), "{}");  // no file at all
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case overwrites the last one, so the loop reuses one file and no case depends on
    // another.
    write(order_file(), c.file);
    EXPECT_EQ(reply_text(load_vault_order(vault_)), "{}");
  }
  fs::remove(order_file());
  // A directory at the file's path, and a vault that does not exist, are also read as an empty
  // order.
  fs::create_directories(order_file());
  EXPECT_EQ(reply_text(load_vault_order(vault_)), "{}");
  EXPECT_EQ(reply_text(load_vault_order(in_root("no-vault"))), "{}");
}

// Each case pins the exact bytes: two-space indentation, no trailing newline, an empty map written
// as {}, and non-ASCII names kept as raw UTF-8. The loaded reply is compact JSON with the keys in
// the order they were saved.
TEST_F(OrderTest, SaveWritesTheExactTextAndLoadsItBack) {
  struct Case {
    VaultOrderMap order;
    std::string text, reply;
  } cases[] = {
      {{{"", {"b", "a.md"}}},
       "{\n  \"order\": {\n    \"\": [\n      \"b\",\n      \"a.md\"\n    ]\n  }\n}",
       R"({"":["b","a.md"]})"},
      {{}, "{\n  \"order\": {}\n}", "{}"},
      {{{"项目", {}}, {"项目/子", {"计划.md"}}},
       "{\n  \"order\": {\n    \"项目\": [],\n    \"项目/子\": [\n      \"计划.md\"\n    ]\n  }\n}",
       R"({"项目":[],"项目/子":["计划.md"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A save that succeeds replies with JSON null.
    EXPECT_EQ(reply_text(save_vault_order(vault_, c.order)), "null");
    EXPECT_EQ(read(order_file()), c.text);
    EXPECT_EQ(reply_text(load_vault_order(vault_)), c.reply);
  }
  // Only the order file remains in the vault, so whatever the save staged on the way has been
  // removed or renamed into place.
  EXPECT_EQ(tree(vault_), (std::set<std::string>{".inkforge-order.json"}));  // no temporaries left
}

TEST_F(OrderTest, ExtraKeysAreReadPastAndGoneAfterTheNextSave) {
  write(order_file(), R"({"version": 2, "order": {"": ["x.md"]}, "more": [null]})"
                      "\n");
  // Loading reads past the unknown keys, and the reply holds only the order.
  auto loaded = load_vault_order(vault_);
  EXPECT_EQ(reply_text(loaded), R"({"":["x.md"]})");
  auto order = decode_vault_order_map(*loaded);
  ASSERT_TRUE(order);
  // Saving the decoded reply writes only the order key, so "version" and "more" are gone from the
  // file.
  ASSERT_TRUE(save_vault_order(vault_, *order));
  EXPECT_EQ(read(order_file()), "{\n  \"order\": {\n    \"\": [\n      \"x.md\"\n    ]\n  }\n}");
}

TEST_F(OrderTest, SaveFailures) {
  // A save into a missing vault fails and does not create the vault.
  EXPECT_EQ(reply_text(save_vault_order(in_root("gone"), {})),
            "error: 笔记目录不存在: " + in_root("gone"));
  EXPECT_FALSE(present(in_root("gone")));

  // An order file that is a link out of the vault is refused, and nothing appears outside.
  link(in_outside("order.json"), order_file());
  // With the link dangling, the save reports ENOENT and does not create its target. Once the
  // target exists outside the vault, the save is refused instead and the outside file keeps its
  // text.
  EXPECT_EQ(reply_text(save_vault_order(vault_, {{"", {"a.md"}}})),
            "error: 路径无效: No such file or directory");
  EXPECT_FALSE(present(in_outside("order.json")));
  write(in_outside("order.json"), "outside");
  EXPECT_EQ(reply_text(save_vault_order(vault_, {{"", {"a.md"}}})),
            "error: 不允许操作笔记目录外的文件");
  EXPECT_EQ(read(in_outside("order.json")), "outside");
  fs::remove(order_file());

  fs::create_directories(order_file());
  // A directory at the file's path makes the write itself fail, with EISDIR as the detail.
  EXPECT_EQ(reply_text(save_vault_order(vault_, {})), "error: 保存排序失败: Is a directory");
}

TEST_F(OrderTest, SaveReplacesTheFileWhole) {
  ASSERT_TRUE(save_vault_order(vault_, {{"", {"a.md", "b.md", "c"}}}));
  ino_t before = status(order_file()).st_ino;
  ASSERT_TRUE(save_vault_order(vault_, {{"", {"c"}}}));
  // A new inode shows that the second save puts a new file in place rather than rewriting the old
  // one.
  EXPECT_NE(status(order_file()).st_ino, before);
  EXPECT_EQ(reply_text(load_vault_order(vault_)), R"({"":["c"]})");
}

// decode_vault_order_map takes a JSON object whose values are arrays of strings. Each row's result
// is the entry count on success, or the error text, which names the key at fault in backquotes (an
// empty key shows as ``).
TEST(OrderDecodeTest, OrderArgument) {
  struct Case {
    std::string json, result;
  } cases[] = {
      {R"({"": ["b", "a.md"], "x/y": []})", "2"},
      {R"({})", "0"},
      {R"({"": null})", "invalid type: null, expected an array of strings for key ``"},
      {R"({"a": ["x", 1]})", "invalid type: number, expected an array of strings for key `a`"},
      {R"(["a"])", "invalid type: array, expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto decoded = decode_vault_order_map(Json::parse(c.json));
    EXPECT_EQ(decoded ? std::to_string(decoded->size()) : decoded.error(), c.result);
  }
}

}  // namespace
}  // namespace inkforge::vault

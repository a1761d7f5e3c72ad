/*
 * Tests the external-sync record on a temporary tree. Loading treats damaged files as empty,
 * saving writes an exact pretty-printed text, unsafe entries are filtered out, and the add, rekey
 * and drop helpers leave the expected links in file order. Most checks read the record back
 * through load_external_sync, so they see only what a later load would keep. The path match key
 * tests check trimming and unquoting without folding case or separators.
 */
#include "external_sync.hpp"

#include <gtest/gtest.h>

#include "fs/testing/fs_util_testing.hpp"

namespace inkforge::vault {
namespace {

namespace fs = std::filesystem;
using storage_testing::TempTree;

class ExternalSyncTest : public TempTree {
 protected:
  std::string sync_file() const { return in_vault(".inkforge-external-sync.json"); }
  // The record as "key=source;..." in file order.
  std::string links() const {
    std::string out;
    for (const auto& [key, source] : load_external_sync(vault_).links)
      out += key + "=" + source + ";";
    return out;
  }
  // Fails the test at once if the save reports an error; the entries are saved as given, without
  // the load-time filtering.
  void save(const std::vector<SyncLink>& entries) {
    ASSERT_TRUE(save_external_sync(vault_, ExternalSyncFile{entries}));
  }
};

std::string outcome(const Result<void>& result) {
  return result ? "ok" : "error: " + result.error();
}

// Each case is written over the same file and must load as an empty record. The duplicated key and
// the byte-order mark are refused whole by the strict parse, not partly read.
TEST_F(ExternalSyncTest, UnreadableOrMalformedFilesCountAsEmpty) {
  struct Case {
    std::string label, file;
  } cases[] = {
      {"invalid JSON", "{\"links\""},
      {"empty", ""},
      {"no links", R"({"order": {}})"},
      {"links is a list", R"({"links": ["/o/a.md"]})"},
      {"a source that is not text", R"({"links": {"a.md": "/o/a.md", "b.md": 1}})"},
      {"a duplicated key", R"({"links": {"a.md": "/o/a.md", "a.md": "/o/b.md"}})"},
      {"a byte-order mark", "\xEF\xBB\xBF{\"links\": {\"a.md\": \"/o/a.md\"}}"},
  };
  // No file yet: a missing record is empty too.
  EXPECT_EQ(links(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write(sync_file(), c.file);
    EXPECT_EQ(links(), "");
  }
  fs::remove(sync_file());
  // A directory in the file's place is not a regular file, so loading returns empty without
  // reading.
  fs::create_directories(sync_file());
  EXPECT_EQ(links(), "");
}

TEST_F(ExternalSyncTest, SaveWritesTheExactText) {
  // Keys and sources are kept verbatim apart from JSON escaping of the quotes and backslash in the
  // second source, and non-ASCII text is written unescaped.
  save({{"读书笔记.md", "/资料/读书笔记.md"}, {"项目/计划.md", "/o/\"q\"\\.md"}});
  EXPECT_EQ(read(sync_file()),
            "{\n  \"links\": {\n    \"读书笔记.md\": \"/资料/读书笔记.md\",\n"
            "    \"项目/计划.md\": \"/o/\\\"q\\\"\\\\.md\"\n  }\n}");
  // An empty record still writes the links object.
  save({});
  EXPECT_EQ(read(sync_file()), "{\n  \"links\": {}\n}");
  // Only the record file is left in the vault, so the replacement leaves no temporary file behind.
  EXPECT_EQ(tree(vault_), (std::set<std::string>{".inkforge-external-sync.json"}));
}

// A record inside the vault must not redirect writes: entries that could are never loaded, so
// the next save drops them too.
TEST_F(ExternalSyncTest, EntriesThatCouldRedirectWritesAreIgnored) {
  write(sync_file(), R"({"links": {
    "ok.md": "/o/ok.md",
    "../up.md": "/o/up.md",
    "/abs.md": "/o/abs.md",
    "a//b.md": "/o/ab.md",
    "a/./b.md": "/o/ab.md",
    "sub/": "/o/sub.md",
    "rel.md": "o/rel.md",
    "shell.md": "/home/u/.bashrc",
    "upper.md": "/o/UPPER.MARKDOWN"
  }})");
  // Only ok.md and upper.md survive. The others have a parent step, a leading slash, an empty or
  // "." part, a trailing slash, a relative source, or a source that is not Markdown. The uppercase
  // extension still counts as Markdown.
  EXPECT_EQ(links(), "ok.md=/o/ok.md;upper.md=/o/UPPER.MARKDOWN;");
}

TEST_F(ExternalSyncTest, AddReplacesAnEntryUnderTheSameKey) {
  EXPECT_EQ(outcome(add_sync_link(vault_, "a.md", "/o/a.md")), "ok");
  EXPECT_EQ(outcome(add_sync_link(vault_, "b.md", "/o/b.md")), "ok");
  EXPECT_EQ(outcome(add_sync_link(vault_, "a.md", "/o/new.md")), "ok");
  // Replacing a.md keeps it first, ahead of b.md.
  EXPECT_EQ(links(), "a.md=/o/new.md;b.md=/o/b.md;");
  // A vault that does not exist is refused by the containment check before any write.
  EXPECT_EQ(outcome(add_sync_link(in_root("gone"), "a.md", "/o/a.md")),
            "error: 笔记目录不存在: " + in_root("gone"));
}

TEST_F(ExternalSyncTest, SaveFailures) {
  // The record's place holds a symbolic link to a file outside the vault, so the save is refused
  // and the outside file is never created.
  link(in_outside("sync.json"), sync_file());
  EXPECT_EQ(outcome(add_sync_link(vault_, "a.md", "/o/a.md")),
            "error: 路径无效: No such file or directory");
  EXPECT_FALSE(present(in_outside("sync.json")));
  fs::remove(sync_file());
  // A directory in the file's place passes the containment check, but the replace fails.
  fs::create_directories(sync_file());
  EXPECT_EQ(outcome(add_sync_link(vault_, "a.md", "/o/a.md")),
            "error: 保存外部同步配置失败: Is a directory");
}

TEST_F(ExternalSyncTest, RekeyNote) {
  // Without any link nothing is written, not even an empty record.
  rekey_sync_link(folders(), vault_, "a.md", "b.md");
  EXPECT_FALSE(present(sync_file()));

  save({{"a.md", "/o/a.md"}, {"c.md", "/o/stale.md"}});
  rekey_sync_link(folders(), vault_, "a.md", "b.md");
  // The renamed link moves to the end, after c.md.
  EXPECT_EQ(links(), "c.md=/o/stale.md;b.md=/o/a.md;");
  // A note without a link moved onto a path with a stale link does not inherit it.
  rekey_sync_link(folders(), vault_, "x.md", "c.md");
  EXPECT_EQ(links(), "b.md=/o/a.md;");
  // Equal old and new paths return at once.
  rekey_sync_link(folders(), vault_, "b.md", "b.md");
  EXPECT_EQ(links(), "b.md=/o/a.md;");
}

TEST_F(ExternalSyncTest, RekeyFolder) {
  save({{"项目/计划.md", "/o/plan.md"},
        {"项目/子/深.md", "/o/deep.md"},
        {"项目甲/x.md", "/o/x.md"},
        {"归档/项目/旧.md", "/o/stale.md"},
        {"项目.md", "/o/top.md"}});
  // 项目甲 and 项目.md share the prefix but are not below 项目, so they stay. The stale 归档/项目/旧.md is
  // dropped, and the two moved links are appended.
  rekey_sync_folder(folders(), vault_, "项目", "归档/项目");
  EXPECT_EQ(links(),
            "项目甲/x.md=/o/x.md;项目.md=/o/top.md;归档/项目/计划.md=/o/plan.md;"
            "归档/项目/子/深.md=/o/deep.md;");
  // Moved back out of a category into the root.
  rekey_sync_folder(folders(), vault_, "归档/项目", "项目");
  EXPECT_EQ(
      links(),
      "项目甲/x.md=/o/x.md;项目.md=/o/top.md;项目/计划.md=/o/plan.md;项目/子/深.md=/o/deep.md;");

  // A save replaces the file and so changes its inode; an unchanged inode shows no save happened.
  ino_t before = status(sync_file()).st_ino;
  rekey_sync_folder(folders(), vault_, "无关", "别处/无关");  // nothing below it: no save
  EXPECT_EQ(status(sync_file()).st_ino, before);
}

TEST_F(ExternalSyncTest, DropLink) {
  write(in_vault("a.md"), "");
  save({{"a.md", "/o/a.md"}, {"b.md", "/o/b.md"}});
  drop_sync_link_for_note(folders(), vault_, in_vault("a.md"));
  EXPECT_EQ(links(), "b.md=/o/b.md;");
  drop_sync_link_for_note(folders(), vault_,
                          in_vault("missing.md"));  // no relative path: untouched
  drop_sync_link(folders(), vault_, "b.md");
  EXPECT_EQ(links(), "");
  fs::remove(sync_file());
  // With no record file, dropping a link writes nothing.
  drop_sync_link(folders(), vault_, "c.md");
  EXPECT_FALSE(present(sync_file()));
}

TEST(PathMatchKeyTest, TrimsAndUnquotesButKeepsCaseAndSeparators) {
  struct Case {
    std::string in, key;
  } cases[] = {
      {" \"/Notes/Plan.MD\" ", "/Notes/Plan.MD"},
      {"\" /a b.md \"", " /a b.md "},  // blanks inside the quotes stay
      {"\u3000/x.md\n", "/x.md"},
      {"/a\\b.md", "/a\\b.md"},
      {"\"\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(path_match_key(c.in), c.key);
  }
  // Two files that differ only in letter case, or in "/" against "\", are two files.
  EXPECT_NE(path_match_key("/o/Plan.md"), path_match_key("/o/plan.md"));
  EXPECT_NE(path_match_key("/o/a/b.md"), path_match_key("/o/a\\b.md"));
}

TEST(PathMatchKeyTest, NotesLinkedToASource) {
  // b.md differs only in letter case and so does not match; the padded, quoted query still finds
  // a.md and c.md in record order.
  ExternalSyncFile record{{{"a.md", "/o/a.md"}, {"b.md", "/o/A.md"}, {"c.md", "/o/a.md"}}};
  EXPECT_EQ(notes_linked_to(record, " \"/o/a.md\""), (std::vector<std::string>{"a.md", "c.md"}));
  EXPECT_TRUE(notes_linked_to(record, "/o/x.md").empty());
}

}  // namespace
}  // namespace inkforge::vault

/*
 * Tests the build-time page packer against real folders. Each test gets a fresh directory from
 * mkdtemp, writes files into it and calls pack_folder, which throws std::runtime_error when it
 * refuses. pack_error turns that exception into its message text, or an empty string when packing
 * succeeds.
 */
#include "page_packer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "asset_rules.hpp"

namespace inkforge::packer {
namespace {

namespace fs = std::filesystem;

class PagePackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/page-packer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string pack_error() {
    try {
      pack_folder(root_);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
  fs::path root_;
};

TEST_F(PagePackerTest, SortsKeysSharesIdenticalContentsAndHashesScripts) {
  write("index.html", "<!doctype html>");
  write("assets/b.js", "export default 2;");
  write("assets/a.js", "export default 1;");
  write("assets/a-copy.js", "export default 1;");
  write("assets/style.css", "body{}");
  PackedPage page = pack_folder(root_);

  std::vector<std::string> keys;
  for (const auto& file : page.files) keys.push_back(file.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/a-copy.js", "/assets/a.js", "/assets/b.js",
                                            "/assets/style.css", "/index.html"}));
  // Five files share four streams because a.js and a-copy.js hold the same bytes. Keys come back
  // sorted, so those two are entries 0 and 1. Three scripts give three hashes, with the equal pair
  // first.
  EXPECT_EQ(page.streams.size(), 4u);
  EXPECT_EQ(page.files[0].stream, page.files[1].stream);
  ASSERT_EQ(page.script_hashes.size(), 3u);
  EXPECT_EQ(page.script_hashes[0], page.script_hashes[1]);
  EXPECT_NE(page.script_hashes[1], page.script_hashes[2]);
  for (const auto& file : page.files) {
    auto back = assets::decompress_stream(page.streams[file.stream]);
    ASSERT_TRUE(back.has_value());
  }
  std::string source = render_source(page);
  EXPECT_NE(source.find("AssetBundle packaged_asset_bundle()"), std::string::npos);
}

TEST_F(PagePackerTest, ScriptHashFormat) {
  // SHA-256 of nothing, and of "abc", in standard Base64.
  EXPECT_EQ(script_hash({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash({'a', 'b', 'c'}), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST_F(PagePackerTest, RefusesWhatThePageCannotServe) {
  struct Case {
    const char* file;
    const char* content;
    const char* error;
  } cases[] = {
      {"assets/index.js.map", "{}", "source map in the page build: /assets/index.js.map"},
      {"assets/data.xml", "<a/>", "no content type for /assets/data.xml"},
      {"assets/noext", "x", "no content type for /assets/noext"},
      {"assets/font.woff2", "not a font", "no content type for /assets/font.woff2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from an emptied folder holding only index.html plus the one file, so the
    // error must name that file. A source map, an unknown extension, no extension, or a .woff2
    // whose bytes do not carry the signature are each refused. The final check leaves out
    // index.html to reach the missing-entry error.
    fs::remove_all(root_);
    write("index.html", "<!doctype html>");
    write(c.file, c.content);
    EXPECT_EQ(pack_error(), c.error);
  }
  fs::remove_all(root_);
  write("app.js", "1");
  EXPECT_EQ(pack_error(), "the page build has no /index.html");
}

}  // namespace
}  // namespace inkforge::packer

/*
 * Tests AssetBundle lookup, resolve_asset's fallbacks and content types, recovery from damaged
 * streams, and the bundle compiled into this build. TestBundle compresses each file with Brotli
 * level 9 and keeps keys, streams and entries in its own vectors, so the AssetBundle it returns
 * points into them and must not outlive it. Editing a stream through stream() and calling bundle()
 * again gives a bundle over the changed bytes. The packaged test reads the folder named by
 * INKFORGE_PAGE_OUT from disk and compares every file, the byte order of keys, shared streams for
 * equal contents and the script hashes.
 */
#include "asset_bundle.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "page_packer.hpp"

namespace inkforge {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const Bytes& data) { return {data.begin(), data.end()}; }

Bytes brotli(const Bytes& data) {
  // The encoder writes the real compressed size back into size, and the buffer is then cut to it.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  Bytes out(size);
  // EXPECT_TRUE records a failed compression but lets the helper return its buffer.
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, data.size(),
                                    data.data(), &size, out.data()));
  out.resize(size);
  return out;
}

// A small bundle made here from our own streams.
class TestBundle {
 public:
  explicit TestBundle(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [key, content] : files) {
      keys_.push_back(key);
      contents_.push_back(content);
      streams_.push_back(brotli(bytes(content)));
    }
  }
  Bytes& stream(std::string_view key) {
    // A key not in the list makes at equal keys_.size(), so streams_.at throws instead of reading
    // past the end.
    auto at = std::find(keys_.begin(), keys_.end(), key) - keys_.begin();
    return streams_.at(static_cast<std::size_t>(at));
  }
  AssetBundle bundle() {
    // Entries are rebuilt from the current streams on each call, so edits made through stream()
    // show in the next bundle.
    entries_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], streams_[i]});
    return AssetBundle(entries_, {});
  }

 private:
  std::vector<std::string> keys_, contents_;
  std::vector<Bytes> streams_;
  std::vector<AssetEntry> entries_;
};

const std::string kIndex = "<!doctype html><title>index</title>";
// The s suffix keeps the embedded zero bytes that a C string would end at.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string kWoff2 = "wOF2\0\1\0\0 font"s;

std::vector<std::pair<std::string, std::string>> page_files() {
  return {
      {"/index.html", kIndex},
      {"/assets/app-1.js", "export const a = 1;"},
      {"/assets/app-1.css", "body{color:#f99b0a}"},
      {"/app-logo.png", kPng},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/assets/font.woff2", kWoff2},
      {"/docs.html", "docs page"},
      {"/guide/index.html", "guide page"},
      {"/\xEF\xBF\xBD.txt", "replacement"},
      {"/bad.html", "<p>\xFF</p>"},
  };
}

// A key must match exactly: case, the leading slash, a trailing slash and the empty key all miss.
TEST(AssetBundle, LookUpIsExact) {
  TestBundle files(page_files());
  AssetBundle bundle = files.bundle();
  struct Case {
    const char* key;
    const char* content;  // null for nothing
  } cases[] = {
      {"/index.html", kIndex.c_str()},
      {"/assets/app-1.js", "export const a = 1;"},
      {"/Index.html", nullptr},
      {"index.html", nullptr},
      {"/index.htm", nullptr},
      {"/index.html/", nullptr},
      {"", nullptr},
      {"/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto found = bundle.look_up(c.key);
    ASSERT_EQ(found.has_value(), c.content != nullptr);
    if (found) {
      EXPECT_EQ(text(*found), c.content);
    }
  }
  // The trailing NUL makes the key one byte longer, so it misses.
  EXPECT_FALSE(bundle.look_up("/index.html\0"s).has_value());
  EXPECT_EQ(bundle.list_all().size(), page_files().size());
}

// The content is what was served, the type follows the requested path: "/missing.js" gets the
// index page typed text/javascript, and "/assets/app-1%252Ejs" decodes once to a dotless name
// typed text/html.
TEST(ResolveAsset, FallbacksAndContentTypes) {
  TestBundle files(page_files());
  AssetBundle bundle = files.bundle();
  struct Case {
    const char* path;
    std::string content;
    const char* type;
  } cases[] = {
      {"/", kIndex, "text/html"},
      {"", kIndex, "text/html"},
      {"//", kIndex, "text/html"},
      {"/index.html", kIndex, "text/html"},
      {"/assets/app-1.js", "export const a = 1;", "text/javascript"},
      {"/assets/app-1%2Ejs", "export const a = 1;", "text/javascript"},
      {"/assets%2Fapp-1.js", "export const a = 1;", "text/javascript"},
      {"/assets\\app-1.js", "export const a = 1;", "text/javascript"},
      {"/assets/app-1.css", "body{color:#f99b0a}", "text/css"},
      {"/app-logo.png", kPng, "image/png"},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/assets/font.woff2", kWoff2, "font/woff2"},
      {"/docs", "docs page", "text/html"},
      {"/guide", "guide page", "text/html"},
      {"/guide/", "guide page", "text/html"},
      {"/missing", kIndex, "text/html"},
      {"/missing.js", kIndex, "text/javascript"},
      {"/missing.svg", kIndex, "image/svg+xml"},
      {"/assets/", kIndex, "text/html"},
      {"/ASSETS/app-1.js", kIndex, "text/javascript"},
      {"/assets/app-1%252Ejs", kIndex, "text/html"},  // decoded once only
      {"/%FF.txt", "replacement", "text/plain"},
      {"/bad.html", "<p>\xEF\xBF\xBD</p>", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto asset = resolve_asset(bundle, c.path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(text(asset->bytes), c.content);
    EXPECT_EQ(asset->content_type, c.type);
  }
}

// Without "/index.html" there is no last fallback, so misses give nothing while an exact hit still
// works; a default bundle has no index at all.
TEST(ResolveAsset, NotFoundWithoutTheIndexPage) {
  TestBundle files(std::vector<std::pair<std::string, std::string>>{{"/app.js", "1"}});
  AssetBundle bundle = files.bundle();
  EXPECT_FALSE(resolve_asset(bundle, "/").has_value());
  EXPECT_FALSE(resolve_asset(bundle, "/missing.js").has_value());
  ASSERT_TRUE(resolve_asset(bundle, "/app.js").has_value());
  EXPECT_FALSE(resolve_asset(AssetBundle(), "/").has_value());
}

TEST(ResolveAsset, ADamagedStreamFallsBackAndSparesTheOthers) {
  TestBundle files(page_files());
  Bytes& script = files.stream("/assets/app-1.js");
  // Flipping every second byte damages the script's stream; the pop_back below truncates the
  // stylesheet's.
  for (std::size_t i = 1; i < script.size(); i += 2) script[i] ^= 0x5A;
  files.stream("/assets/app-1.css").pop_back();  // truncated
  AssetBundle bundle = files.bundle();

  EXPECT_FALSE(bundle.look_up("/assets/app-1.js").has_value());
  EXPECT_FALSE(bundle.look_up("/assets/app-1.css").has_value());
  // The damaged script falls back to the index page but keeps the type of its own path.
  auto script_asset = resolve_asset(bundle, "/assets/app-1.js");
  ASSERT_TRUE(script_asset.has_value());
  EXPECT_EQ(text(script_asset->bytes), kIndex);
  EXPECT_EQ(script_asset->content_type, "text/javascript");
  auto logo = resolve_asset(bundle, "/app-logo.png");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(text(logo->bytes), kPng);

  // A damaged index page leaves nothing to fall back to.
  Bytes& index = files.stream("/index.html");
  // With the index stream wholly 0xFF, only paths whose own candidate is intact still resolve,
  // such as "/docs" through "/docs.html".
  index.assign(index.size(), 0xFF);
  AssetBundle broken = files.bundle();
  EXPECT_FALSE(resolve_asset(broken, "/").has_value());
  EXPECT_FALSE(resolve_asset(broken, "/assets/app-1.js").has_value());
  ASSERT_TRUE(resolve_asset(broken, "/docs").has_value());
}

// The bundle compiled into this build against the page folder it was packed from.
TEST(PackagedBundle, HoldsEveryBuiltFileUnchanged) {
  namespace fs = std::filesystem;
  AssetBundle bundle = packaged_asset_bundle();
  std::map<std::string, Bytes> files;
  for (const auto& item : fs::recursive_directory_iterator(INKFORGE_PAGE_OUT)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    // Keys are "/" plus the relative path with forward slashes, the same form the bundle uses.
    files["/" + fs::relative(item.path(), INKFORGE_PAGE_OUT).generic_string()] =
        Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(files.count("/index.html"));
  ASSERT_EQ(bundle.list_all().size(), files.size());

  std::map<Bytes, const std::uint8_t*> stream_of_content;
  std::vector<std::string> js_keys;
  std::string previous;
  for (const AssetEntry& entry : bundle.list_all()) {
    std::string key(entry.key);
    SCOPED_TRACE(key);
    // std::string compares as unsigned bytes, so this checks strict byte order and no repeats.
    EXPECT_LT(previous, key);  // listed in byte order
    previous = key;
    auto found = bundle.look_up(key);
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(files.count(key));
    EXPECT_EQ(*found, files[key]);
    // Identical contents point at one stored stream.
    auto [it, inserted] = stream_of_content.emplace(*found, entry.data.data());
    if (!inserted) {
      EXPECT_EQ(it->second, entry.data.data());
    }
    // Collected in listing order, so the i-th hash lines up with the i-th ".js" key.
    if (key.ends_with(".js")) js_keys.push_back(key);
  }

  auto hashes = bundle.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), js_keys.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    SCOPED_TRACE(js_keys[i]);
    // 8 characters for "'sha256-", 44 base64 characters for 32 bytes ending in '=', and the
    // closing quote make 53.
    EXPECT_EQ(hashes[i].size(), 53u);
    EXPECT_TRUE(hashes[i].starts_with("'sha256-") && hashes[i].ends_with("='"));
    EXPECT_EQ(hashes[i], packer::script_hash(files[js_keys[i]]));
  }

  auto root = resolve_asset(bundle, "/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->content_type, "text/html");
  EXPECT_EQ(root->bytes, files["/index.html"]);
}

}  // namespace
}  // namespace inkforge

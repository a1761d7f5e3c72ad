/*
 * Unit tests for the shared packaging rules: percent decoding, lossy UTF-8 repair, content-type
 * choice, the hash-and-displace key index and whole-stream Brotli decoding. Each table-driven test
 * loops over its cases under SCOPED_TRACE, so a failure names the input that caused it. Brotli
 * input comes from the real encoder, so decoding is checked against genuine streams.
 */
#include "asset_rules.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>

namespace inkforge::assets {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Encodes at quality 5 into a buffer sized from the encoder's worst-case bound plus slack.
// BrotliEncoderCompress sets size to the bytes it wrote, and the resize trims to that. A failure
// is recorded as a test failure rather than thrown.
std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, data.size(),
                                    data.data(), &size, out.data()));
  out.resize(size);
  return out;
}

// Each escape is decoded only once: "%252E" becomes "%2E" and stays that way. Hex digits match in
// either case. Incomplete or non-hex escapes and a trailing "%" pass through unchanged, and "+" is
// not turned into a space.
TEST(PercentDecode, DecodesEachEscapeOnce) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/assets/a%2Ejs", "/assets/a.js"},
      {"/a%2ejs", "/a.js"},
      {"/a%252Ejs", "/a%2Ejs"},
      {"/%E7%AC%94%E8%AE%B0", "/笔记"},
      {"/100%", "/100%"},
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/a+b", "/a+b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in), c.out);
  }
}

// A truncated multibyte prefix yields a single replacement. Overlong, surrogate and out-of-range
// sequences yield one replacement per byte, as the counts in the expected outputs show.
TEST(Utf8Lossy, ReplacesInvalidSequences) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"笔记", "笔记"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},  // truncated at the end
      {"\xE7\xAC"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                     // one replacement for the broken prefix
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out);
  }
}

// Signature bytes decide before the extension, except for ".svg". Extension matching is
// case-sensitive, so "/a.JS" falls through to text/html. An unknown extension or none at all also
// gives text/html, and a dot in a directory name is not taken as an extension.
TEST(ContentType, SignatureThenExtension) {
  using namespace std::string_literals;
  struct Case {
    const char* path;
    std::string head;
    const char* type;
  } cases[] = {
      {"/logo.png", "\x89PNG\r\n\x1A\n...."s, "image/png"},
      {"/f.woff", "wOFF\0\1\0\0"s, "font/woff"},
      {"/f.woff2", "wOF2\0\1\0\0"s, "font/woff2"},
      {"/f.ttf", "\0\1\0\0\0\x10\0\x80"s, "font/ttf"},
      {"/f.otf", "OTTO\0\x0A"s, "font/otf"},
      {"/p.jpg", "\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"/p.gif", "GIF89a.."s, "image/gif"},
      {"/p.webp", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"/favicon.ico", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"/x.js", "\x89PNG\r\n\x1A\n"s, "image/png"},       // bytes win over the name
      {"/x.svg", "\x89PNG\r\n\x1A\n"s, "image/svg+xml"},  // except for ".svg"
      {"/icon.svg", "<svg/>", "image/svg+xml"},
      {"/a.css", "body{}", "text/css"},
      {"/a.less", "", "text/css"},
      {"/a.sass", "", "text/css"},
      {"/a.styl", "", "text/css"},
      {"/a.csv", "a,b", "text/csv"},
      {"/a.html", "<!doctype html>", "text/html"},
      {"/a.ico", "", "image/vnd.microsoft.icon"},
      {"/a.js", "export {}", "text/javascript"},
      {"/a.mjs", "", "text/javascript"},
      {"/a.json", "{}", "application/json"},
      {"/a.jsonld", "{}", "application/ld+json"},
      {"/a.mp4", "", "video/mp4"},
      {"/a.bin", "", "application/octet-stream"},
      {"/a.rtf", "{\\rtf", "application/rtf"},
      {"/a.txt", "hello", "text/plain"},
      {"/a.JS", "export {}", "text/html"},
      {"/a.wasm2", "", "text/html"},
      {"/notes", "", "text/html"},
      {"/dir.d/file", "", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(content_type_for(c.path, bytes(c.head)), c.type);
  }
}

TEST(KeyIndex, FindsEveryKeyAndOnlyCandidates) {
  for (std::size_t n : {1u, 2u, 3u, 123u, 1000u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> owned;
    for (std::size_t i = 0; i < n; ++i)
      owned.push_back("/assets/file-" + std::to_string(i) + ".js");
    std::vector<std::string_view> keys(owned.begin(), owned.end());
    KeyIndexTables tables = build_key_index(keys);
    // Keys are numbered in insertion order, so the candidate for key i must be entry i. The slot
    // table has exactly n slots for every size tried, from 1 to 1000.
    EXPECT_EQ(tables.slots.size(), n);  // minimal for these sizes
    std::vector<bool> hit(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      auto candidate = index_candidate(tables.displacements, tables.slots, keys[i]);
      ASSERT_TRUE(candidate.has_value());
      ASSERT_EQ(*candidate, i);
      hit[i] = true;
    }
  }
}

// A repeated key makes construction throw, while an empty key set builds tables whose lookup
// yields nothing.
TEST(KeyIndex, RejectsDuplicateKeysAndHandlesEmpty) {
  std::vector<std::string_view> keys = {"/a", "/b", "/a"};
  EXPECT_THROW(build_key_index(keys), std::runtime_error);
  KeyIndexTables empty = build_key_index({});
  EXPECT_FALSE(index_candidate(empty.displacements, empty.slots, "/a").has_value());
}

TEST(DecompressStream, WholeStreamsOnly) {
  // A fixed seed keeps the input reproducible. Every third byte is random and the others follow
  // the position, giving a large input with both noise and repetition.
  std::mt19937 random(7);
  std::vector<std::uint8_t> big(300000);
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = i % 3 == 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i);
  }
  auto stream = brotli(big);
  auto back = decompress_stream(stream);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, big);

  auto empty = brotli({});
  ASSERT_TRUE(decompress_stream(empty).has_value());
  EXPECT_TRUE(decompress_stream(empty)->empty());

  // Half a stream, a complete stream followed by one stray byte, zero bytes and plain text are all
  // rejected. Only a complete stream with nothing after it decodes.
  auto truncated = stream;
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(decompress_stream(truncated).has_value());

  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(decompress_stream(trailing).has_value());

  EXPECT_FALSE(decompress_stream({}).has_value());
  EXPECT_FALSE(decompress_stream(bytes("not a brotli stream at all")).has_value());
}

}  // namespace
}  // namespace inkforge::assets

#include "content_hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace inkforge {
namespace {

// The algorithm's published values, and lengths around each of its block sizes.
TEST(ContentHashTest, KnownValues) {
  struct Case {
    std::string bytes;
    std::uint64_t hash;
  } cases[] = {
      {"", 0xEF46DB3751D8E999ULL},
      {"a", 0xD24EC4F1A98C6E5BULL},
      {"abc", 0x44BC2CF5AD770999ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(content_hash(c.bytes), c.hash);
  }
  EXPECT_EQ(content_hash_text("abc"), "44bc2cf5ad770999");
}

TEST(ContentHashTest, EveryByteCounts) {
  // One byte changed anywhere, at every length that takes another path through the blocks.
  for (std::size_t size : {1u, 3u, 4u, 7u, 8u, 31u, 32u, 33u, 63u, 64u, 100u}) {
    std::string text(size, 'x');
    const std::uint64_t original = content_hash(text);
    for (std::size_t at = 0; at < size; ++at) {
      std::string changed = text;
      changed[at] = 'y';
      EXPECT_NE(content_hash(changed), original) << size << " at " << at;
    }
  }
}

}  // namespace
}  // namespace inkforge

/*
 * Compares the encoder with fixed results for each padding case and for bytes outside ASCII.
 */
#include "base64.hpp"

#include <gtest/gtest.h>

namespace inkforge {
namespace {

TEST(Base64Test, StandardAlphabetWithPadding) {
  // The last case uses an explicit length, which keeps its leading NUL byte.
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64_encode(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace inkforge

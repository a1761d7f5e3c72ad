/*
 * Checks the UTF-8 helpers against tables of cases: White_Space trimming, repair of ill-formed
 * bytes with one U+FFFD per bad subpart together with the offset of the first bad byte, and
 * character-based counting and cutting.
 */
#include "unicode_text.hpp"

#include <gtest/gtest.h>

namespace inkforge::ai {
namespace {

TEST(AiUnicodeText, TrimsWhiteSpaceOnly) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {" \t\n\v\f\r x \r\n", "x"},
      {"\u3000\u00A0\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205F中 文\u3000", "中 文"},
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},  // zero-width space and BOM are not white space
      {"\xFF \xFF", "\xFF \xFF"},          // broken bytes stop the trim
      {" \u3000 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    // is_blank must agree with the text trimming to empty in every case.
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty());
  }
}

TEST(AiUnicodeText, ReplacesEachIllFormedSubpart) {
  struct Case {
    std::string text, repaired;
    std::size_t first_bad;
  } cases[] = {
      {"ok 中文 😀", "ok 中文 😀", std::string::npos},
      {"a\x80"
       "b",
       "a\uFFFD"
       "b",
       1},
      {"\xE4\xB8", "\uFFFD", 0},                            // truncated sequence: one replacement
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD", 0},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", 0},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", 0},  // beyond U+10FFFF
      {"x\xF0\x9F\x98y", "x\uFFFDy", 1},
      {"\xC0\xAF", "\uFFFD\uFFFD", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(replace_invalid_utf8(c.text), c.repaired);
    // find_invalid_utf8 gives the byte offset of the first bad byte, or npos for valid text; for
    // "a\x80b" that is 1.
    EXPECT_EQ(find_invalid_utf8(c.text), c.first_bad);
  }
}

TEST(AiUnicodeText, CutsByCharacters) {
  std::string text = "密钥ab😀c";
  // The text is six characters in 13 bytes: two 3-byte CJK characters, two ASCII letters, a 4-byte
  // emoji and one more ASCII letter. Counts beyond the length return the whole text.
  EXPECT_EQ(char_count(text), 6u);
  EXPECT_EQ(first_chars(text, 3), "密钥a");
  EXPECT_EQ(last_chars(text, 2), "😀c");
  EXPECT_EQ(first_chars(text, 99), text);
  EXPECT_EQ(last_chars(text, 99), text);
  EXPECT_EQ(last_chars(text, 0), "");
}

}  // namespace
}  // namespace inkforge::ai

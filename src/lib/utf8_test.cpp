/*
 * Checks validation, repair and NFC normalisation against expected bytes. The first table shows
 * how many replacement characters each kind of bad input produces; the second shows the forms NFC
 * composes and that text which is not UTF-8 passes through unchanged.
 */
#include "utf8.hpp"

#include <gtest/gtest.h>

namespace inkforge {
namespace {

// A surrogate's ED lead rejects A0, leaving three lone bytes and so three replacements; C0 is
// never a lead byte, and F4 rejects 90, so each of those bytes is replaced on its own.
TEST(Utf8Test, EachMaximalIllFormedSubpartBecomesOneReplacement) {
  struct Case {
    std::string_view text;
    std::size_t first_bad;
    std::string_view repaired;
  } cases[] = {
      {"abc", std::string_view::npos, "abc"},
      {"笔记", std::string_view::npos, "笔记"},
      {"a\xFF"
       "b",
       1,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE7\xAC", 0, "\xEF\xBF\xBD"},  // cut short: one subpart
      {"\xE7\xAC"
       "x",
       0,
       "\xEF\xBF\xBD"
       "x"},
      {"\xED\xA0\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF4\x90\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(find_invalid_utf8(c.text), c.first_bad);
    EXPECT_EQ(is_valid_utf8(c.text), c.first_bad == std::string_view::npos);
    EXPECT_EQ(replace_invalid_utf8(c.text), c.repaired);
  }
}

}  // namespace
}  // namespace inkforge

namespace inkforge {
namespace {

// Decomposed accents, Hangul jamo and the angstrom sign all compose to a single code point.
TEST(Utf8Test, NfcComposesWhatHasAComposedForm) {
  struct Case {
    std::string text, nfc;
  } cases[] = {
      {"Cafe\u0301.md", "Caf\u00e9.md"},
      {"Caf\u00e9.md", "Caf\u00e9.md"},
      {"\u1100\u1161", "\uac00"},  // Hangul jamo
      {"A\u030a", "\u00c5"},       // A with ring
      {"\u212b", "\u00c5"},        // the angstrom sign
      {"plain", "plain"},
      {"bad \xff byte", "bad \xff byte"},  // not UTF-8: as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_nfc(c.text), c.nfc);
  }
}

}  // namespace
}  // namespace inkforge

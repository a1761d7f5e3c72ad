/*
 * Checks the two JSON readers and the two writers by their observable results: what the strict
 * reader refuses that the lenient one accepts, where both stop on deep nesting, how many keys keep
 * their order and where duplicates are found, and the exact text the writers produce. Each
 * table-driven test wraps its case in SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "json.hpp"

#include <gtest/gtest.h>

namespace inkforge {
namespace {

TEST(JsonTest, StrictReaderRefusesWhatTheLibraryLetsThrough) {
  struct Case {
    const char* text;
    bool ok;
    const char* error_part;
  } cases[] = {
      {R"({"a": 1, "b": {"a": 2}})", true, ""},
      {"\xEF\xBB\xBF{}", false, "byte-order mark"},
      {R"({"a": 1, "a": 2})", false, "duplicate key \"a\""},
      {R"({"o": {"k": [1], "k": [2]}})", false, "duplicate key \"k\""},
      {R"([{"k": 1}, {"k": 2}])", true, ""},
      {R"({"order": {"": ["a.md"], "": []}})", false, "duplicate key \"\""},
      {"", false, "syntax error"},
      {R"({"a": 1} x)", false, "syntax error"},
  };
  // Failing cases are matched by a part of the message only, so wording around the part may change
  // without breaking the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_strict(c.text);
    EXPECT_EQ(parsed.ok(), c.ok);
    if (!c.ok) {
      EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << parsed.error();
    }
  }
}

// Wraps the number 1 in `depth` pairs of `open` and `close`; for example, depth 2 with "[" and "]"
// gives "[[1]]".
std::string nested(std::size_t depth, const char* open, const char* close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// The builder refuses a container only when 512 frames are already open, so exactly kMaxJsonDepth
// containers pass and one more fails; in the object cases the outer "[" makes the count 511 + 1 =
// 512 and 512 + 1 = 513.
TEST(JsonTest, BothReadersRefuseNestingDeeperThanTheLimit) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {nested(kMaxJsonDepth, "[", "]"), true},
      {nested(kMaxJsonDepth + 1, "[", "]"), false},
      {"[" + nested(kMaxJsonDepth - 1, "{\"a\":", "}") + "]", true},
      {"[" + nested(kMaxJsonDepth, "{\"a\":", "}") + "]", false},
      // Deep enough to exhaust any stack if it were ever copied or destroyed recursively.
      {nested(200000, "{\"a\":[", "]}"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // The depth check lives in the shared builder, so the strict and lenient readers must agree on
    // each case.
    for (auto* parse : {&parse_strict, &parse_lenient}) {
      auto parsed = parse(c.text);
      EXPECT_EQ(parsed.ok(), c.ok);
      if (!c.ok) {
        EXPECT_EQ(parsed.error(), "nesting deeper than 512 levels");
      }
    }
  }
}

// The object holds keys k999 down to k0 with values 0 up to 999, far past the eight keys searched
// directly, so the hashed index finds the duplicates.
TEST(JsonTest, ManyKeysKeepTheirOrderAndDuplicatesAreFoundAnywhere) {
  std::string text = "{";
  for (int i = 0; i < 1000; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(999 - i) + "\":" + std::to_string(i);
  std::string unique = text + "}";
  auto parsed = parse_strict(unique);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed->size(), 1000u);
  int i = 0;
  for (auto it = parsed->begin(); it != parsed->end(); ++it, ++i) {
    EXPECT_EQ(it.key(), "k" + std::to_string(999 - i));
    EXPECT_EQ(it.value(), i);
  }

  // A duplicate of the first key, one near the front, one in the middle and the last key each test
  // a different probe position.
  for (const char* again : {"k999", "k995", "k500", "k0"}) {
    SCOPED_TRACE(again);
    // `text` still lacks its closing brace, so the duplicate member is appended as the 1001st key.
    std::string duplicated = text + ",\"" + again + "\":-1}";
    auto strict = parse_strict(duplicated);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error(), std::string("duplicate key \"") + again + "\"");
    // The lenient reader keeps the first place and the last value, as the library does.
    auto lenient = parse_lenient(duplicated);
    ASSERT_TRUE(lenient.ok()) << lenient.error();
    EXPECT_EQ(lenient->size(), 1000u);
    EXPECT_EQ((*lenient)[again], -1);
    // The duplicate keeps the first key's place, so the first and last keys stay where they were.
    EXPECT_EQ(lenient->begin().key(), "k999");
    EXPECT_EQ(std::prev(lenient->end()).key(), "k0");
  }
}

TEST(JsonTest, PrettyFormIsTwoSpacesWithoutTrailingBreakAndKeepsKeyOrder) {
  Json value = Json::object();
  value["z"] = Json::array();
  value["a"] = Json::object();
  value["m"] = Json::array({"x"});
  EXPECT_EQ(dump_pretty(value), "{\n  \"z\": [],\n  \"a\": {},\n  \"m\": [\n    \"x\"\n  ]\n}");
}

// A byte that is not UTF-8 comes out as the replacement character in both writers, not as an
// exception.
TEST(JsonTest, InvalidUtf8IsReplacedNotThrown) {
  Json value = std::string(
      "a\xFF"
      "b");
  EXPECT_EQ(dump_compact(value),
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_EQ(dump_pretty(value),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

}  // namespace
}  // namespace inkforge

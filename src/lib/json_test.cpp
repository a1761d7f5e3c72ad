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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_strict(c.text);
    EXPECT_EQ(parsed.ok(), c.ok);
    if (!c.ok) {
      EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << parsed.error();
    }
  }
}

TEST(JsonTest, PrettyFormIsTwoSpacesWithoutTrailingBreakAndKeepsKeyOrder) {
  Json value = Json::object();
  value["z"] = Json::array();
  value["a"] = Json::object();
  value["m"] = Json::array({"x"});
  EXPECT_EQ(dump_pretty(value), "{\n  \"z\": [],\n  \"a\": {},\n  \"m\": [\n    \"x\"\n  ]\n}");
}

TEST(JsonTest, InvalidUtf8IsReplacedNotThrown) {
  Json value = std::string("a\xFF" "b");
  EXPECT_EQ(dump_compact(value), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(dump_pretty(value), "\"a\xEF\xBF\xBD" "b\"");
}

}  // namespace
}  // namespace inkforge

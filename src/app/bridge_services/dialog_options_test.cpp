/*
 * Feeds decode_dialog_options options shaped like the page's and a null value, then one ill-typed
 * value for each field. The refusals are compared as full error texts, so any change to the
 * message format shows up here.
 */
#include "dialog_options.hpp"

#include <gtest/gtest.h>

namespace inkforge::bridge {
namespace {

TEST(DialogOptions, ReadsWhatThePageSends) {
  auto folder = decode_dialog_options(
      Json::parse(R"({"directory":true,"multiple":false,"title":"选择笔记目录"})"));
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(folder->directory);
  EXPECT_FALSE(folder->multiple);
  EXPECT_EQ(folder->title, "选择笔记目录");
  EXPECT_TRUE(folder->filters.empty());

  // Leaving out the title keeps the optional empty instead of setting it to "".
  auto files = decode_dialog_options(
      Json::parse(R"({"multiple":true,"filters":[{"name":"文档","extensions":["txt","docx"]}]})"));
  ASSERT_TRUE(files.ok()) << files.error();
  EXPECT_TRUE(files->multiple);
  EXPECT_FALSE(files->title.has_value());
  ASSERT_EQ(files->filters.size(), 1u);
  EXPECT_EQ(files->filters[0].name, "文档");
  EXPECT_EQ(files->filters[0].extensions, (std::vector<std::string>{"txt", "docx"}));

  // A null value means every default, with no error.
  auto defaults = decode_dialog_options(nullptr);
  ASSERT_TRUE(defaults.ok());
  EXPECT_FALSE(defaults->directory);
}

// The filter without a name shows that an absent key is reported as type null.
TEST(DialogOptions, RefusesIllTypedOptions) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"("x")", "invalid dialog option `options`: invalid type: string, expected an object"},
      {R"({"title":3})", "invalid dialog option `title`: invalid type: number, expected a string"},
      {R"({"multiple":"yes"})",
       "invalid dialog option `multiple`: invalid type: string, expected a boolean"},
      {R"({"filters":{}})",
       "invalid dialog option `filters`: invalid type: object, expected an array"},
      {R"({"filters":[{"extensions":["md"]}]})",
       "invalid dialog option `filters.name`: invalid type: null, expected a string"},
      {R"({"filters":[{"name":"a","extensions":[1]}]})",
       "invalid dialog option `filters.extensions`: invalid type: number, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto options = decode_dialog_options(Json::parse(c.json));
    ASSERT_FALSE(options.ok());
    EXPECT_EQ(options.error(), c.error);
  }
}

}  // namespace
}  // namespace inkforge::bridge

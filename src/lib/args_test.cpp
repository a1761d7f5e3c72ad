/*
 * Checks ArgReader against requests built from JSON text, all named write_file so that each
 * expected message can be rebuilt from the key and the reason. A table drives each read kind
 * through present, missing, null and wrong-type values. Separate tests check that the first
 * failure wins and that a describing reader records every read while handing out nothing.
 */
#include "args.hpp"

#include <gtest/gtest.h>

namespace inkforge {
namespace {

// By default Json::parse throws on malformed text, so every case string must be valid JSON.
CommandRequest request_with(const char* args_json) {
  CommandRequest request;
  request.command_name = "write_file";
  request.arguments = Json::parse(args_json);
  return request;
}

TEST(ArgReaderTest, KindsFollowTheirRules) {
  // Each case reads one key with one kind; reason is checked only when ok is false, after the
  // prefix that names the key and write_file.
  struct Case {
    const char* args;
    const char* key;
    enum { String, Optional, Count, Record } kind;
    bool ok;
    const char* reason;
  } cases[] = {
      {R"({"path": "a"})", "path", Case::String, true, ""},
      {R"({})", "path", Case::String, false, "missing required key"},
      {R"({"path": null})", "path", Case::String, false, "invalid type: null, expected a string"},
      {R"({"path": 5})", "path", Case::String, false, "invalid type: number, expected a string"},
      {R"({})", "vaultPath", Case::Optional, true, ""},
      {R"({"vaultPath": null})", "vaultPath", Case::Optional, true, ""},
      {R"({"vaultPath": 5})", "vaultPath", Case::Optional, false,
       "invalid type: number, expected a string or null"},
      {R"({})", "maxBytes", Case::Count, true, ""},
      {R"({"maxBytes": null})", "maxBytes", Case::Count, true, ""},
      {R"({"maxBytes": 2097152})", "maxBytes", Case::Count, true, ""},
      {R"({"maxBytes": -1})", "maxBytes", Case::Count, false,
       "invalid type: number, expected a whole number from 0 or null"},
      {R"({"maxBytes": 1.5})", "maxBytes", Case::Count, false,
       "invalid type: number, expected a whole number from 0 or null"},
      {R"({"maxBytes": "5"})", "maxBytes", Case::Count, false,
       "invalid type: string, expected a whole number from 0 or null"},
      {R"({"config": {}})", "config", Case::Record, true, ""},
      {R"({})", "config", Case::Record, false, "missing required key"},
      {R"({"config": null})", "config", Case::Record, false,
       "invalid type: null, expected an object"},
  };
  for (const Case& c : cases) {
    // The table has no names, so the trace tags each failure with the case's input and key.
    SCOPED_TRACE(std::string(c.args) + " " + c.key);
    CommandRequest request = request_with(c.args);
    ArgReader reader(request);
    switch (c.kind) {
      case Case::String:
        (void)reader.string(c.key);
        break;
      case Case::Optional:
        (void)reader.optional_string(c.key);
        break;
      case Case::Count:
        (void)reader.optional_count(c.key);
        break;
      case Case::Record:
        (void)reader.record(c.key);
        break;
    }
    // A rejection must be present exactly when the case expects a failure.
    EXPECT_EQ(reader.failed(), !c.ok);
    if (!c.ok) {
      EXPECT_EQ(reader.rejection().message,
                "invalid argument `" + std::string(c.key) + "` of command write_file: " + c.reason);
    }
  }
}

TEST(ArgReaderTest, FirstFailureWinsAndLaterKeysAreNotRead) {
  // Three reads could fail here: path is missing, while content and vaultPath are numbers. Only
  // the message for path may survive.
  CommandRequest request = request_with(R"({"content": 1, "vaultPath": 2})");
  ArgReader reader(request);
  (void)reader.string("path");
  (void)reader.string("content");
  (void)reader.optional_string("vaultPath");
  ASSERT_TRUE(reader.failed());
  EXPECT_EQ(reader.rejection().message,
            "invalid argument `path` of command write_file: missing required key");
}

// Even with every argument present and right, a describing reader hands out nothing, so no
// row gets to its command.
TEST(ArgReaderTest, ADescribingReaderNotesEveryReadAndGivesNothing) {
  CommandRequest request = request_with(R"({"path": "/a.md", "vaultPath": "/v", "config": {}})");
  std::vector<ArgSpec> reads;
  ArgReader reader = ArgReader::describing(request, reads);
  ASSERT_TRUE(reader.failed());
  EXPECT_EQ(reader.string("path"), "");
  EXPECT_EQ(reader.optional_string("vaultPath"), std::nullopt);
  EXPECT_TRUE(reader.record("config").is_null());
  // A reject after the start still leaves the describing text in place.
  reader.reject("path", "later");
  EXPECT_EQ(reader.rejection().message, ArgReader::kDescribedOnly);
  // Reads must appear in call order with their types; ArgSpec's defaulted equality compares keys
  // by content.
  std::vector<ArgSpec> expected = {{"path", ArgType::String},
                                   {"vaultPath", ArgType::OptionalString},
                                   {"config", ArgType::Record}};
  EXPECT_EQ(reads, expected);
}

}  // namespace
}  // namespace inkforge

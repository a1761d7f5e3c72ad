/*
 * Tests the protocol helpers the bridge is built from: reading a message into a command and its
 * arguments, opening the keyed envelope, refusing deep nesting, encoding replies and event scripts
 * with bad UTF-8 replaced, judging navigations, and turning a dropped URI list into local paths.
 * Each test walks a table of cases under SCOPED_TRACE, so a failing case names its input.
 */
#include "bridge_protocol.hpp"

#include <gtest/gtest.h>

namespace inkforge::gtk {
namespace {

// Missing and null arguments both come out as an empty object, so every reader downstream gets an
// object or the value as it was sent.
TEST(BridgeMessage, ReadsCommandAndArguments) {
  struct Case {
    const char* text;
    const char* cmd;
    const char* args;  // compact JSON
  } cases[] = {
      {R"({"cmd":"read_file","args":{"path":"/a.md"}})", "read_file", R"({"path":"/a.md"})"},
      {R"({"cmd":"load_config"})", "load_config", "{}"},
      {R"({"cmd":"load_config","args":null})", "load_config", "{}"},
      // Not an object: handed on as it is, the argument reader rejects it by key.
      {R"({"cmd":"read_file","args":[1]})", "read_file", "[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = parse_bridge_message(c.text);
    ASSERT_TRUE(message.ok()) << message.error();
    EXPECT_EQ(message->cmd, c.cmd);
    // Comparing compact text checks the value itself, whatever the spacing of the input.
    EXPECT_EQ(dump_compact(message->args), c.args);
  }
}

// Errors are matched word for word because the same text reaches the page inside an `err` reply.
TEST(BridgeMessage, RefusesMalformedMessages) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[]", "bridge: malformed message: not an object"},
      {"null", "bridge: malformed message: not an object"},
      {R"({"args":{}})", "bridge: malformed message: `cmd` must be a string"},
      {R"({"cmd":5})", "bridge: malformed message: `cmd` must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = parse_bridge_message(c.text);
    ASSERT_FALSE(message.ok());
    EXPECT_EQ(message.error(), c.error);
  }
  // Empty input fails inside the JSON reader, whose own wording is not pinned here, so only the
  // prefix is checked.
  EXPECT_TRUE(parse_bridge_message("").error().starts_with("bridge: malformed message: "));
}

// Only messages wrapped with this run's key come from the main frame; anything else is
// refused before its command is even read.
TEST(BridgeMessage, OnlyTheMainFramesKeyOpensTheEnvelope) {
  // Copied into a string so the table can keep a null-terminated pointer to it for the whole loop.
  const std::string foreign(kForeignFrameError);
  struct Case {
    const char* text;
    const char* outcome;  // the command read, or the error
  } cases[] = {
      {R"({"frame":"k-1","message":{"cmd":"read_file","args":{}}})", "read_file"},
      {R"({"frame":"k-1","message":"read_file"})", "bridge: malformed message: not an object"},
      {R"({"cmd":"read_file","args":{}})", foreign.c_str()},
      {R"({"frame":"k-2","message":{"cmd":"read_file"}})", foreign.c_str()},
      {R"({"frame":"","message":{"cmd":"read_file"}})", foreign.c_str()},
      {R"({"frame":1,"message":{"cmd":"read_file"}})", foreign.c_str()},
      {R"({"frame":"k-1"})", foreign.c_str()},
      {R"(["k-1",{"cmd":"read_file"}])", foreign.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = parse_framed_message(c.text, "k-1");
    // One comparison covers both outcomes: the command on success, the error text on failure.
    EXPECT_EQ(message.ok() ? message->cmd : message.error(), c.outcome);
  }
  // The guard script for a key must post exactly the envelope shape that parse_framed_message
  // opens with that key.
  EXPECT_NE(frame_guard_script("k-1").find(R"(post({frame: "k-1", message}))"), std::string::npos);
}

// Arguments nested past the limit are refused while the message is read, before any copy of
// them could exhaust the stack; the same depth anywhere else in the message alike.
TEST(BridgeMessage, RefusesNestingPastTheLimit) {
  // nested(3) gives "[[[]]]", three levels of arrays.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    // Levels count the outer object as 1 and `args` as 2, then one per array. With the 512 of the
    // error text, nested(510) ends at exactly 512 and passes, and nested(511) reaches 513 and
    // fails.
    bool ok;
  } cases[] = {
      {R"({"cmd":"x","args":{"a":)" + nested(kMaxJsonDepth - 2) + "}}", true},
      {R"({"cmd":"x","args":{"a":)" + nested(kMaxJsonDepth - 1) + "}}", false},
      {R"({"cmd":"x","args":{"a":)" + nested(105000) + "}}", false},
      {R"({"cmd":"x","other":)" + nested(105000) + "}", false},
  };
  for (const Case& c : cases) {
    // The size rather than the text, since the deep cases run to over 200000 characters.
    SCOPED_TRACE(c.text.size());
    auto message = parse_bridge_message(c.text);
    EXPECT_EQ(message.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(message.error(), "bridge: malformed message: nesting deeper than 512 levels");
    }
  }
}

// A reply is {"ok": value} or {"err": message}. Each invalid byte, whether a stray 0xFF or a lead
// byte with nothing after it, becomes U+FFFD, encoded EF BF BD.
TEST(BridgeReply, EncodesValueOrErrorAndReplacesBadUtf8) {
  EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":null})");
  EXPECT_EQ(reply_text(Json("笔记")), R"({"ok":"笔记"})");
  EXPECT_EQ(reply_text(Error{"删除失败: x"}), R"({"err":"删除失败: x"})");
  // A file name read from disk may hold any bytes; the reply must still go out.
  EXPECT_EQ(reply_text(Json(std::string("a\xff"
                                        "b"))),
            "{\"ok\":\"a\xEF\xBF\xBD"
            "b\"}");
  EXPECT_EQ(reply_text(Error{std::string("bad \xc3")}), "{\"err\":\"bad \xEF\xBF\xBD\"}");
}

// The `&&` guard makes the script do nothing while the page has no dispatcher; a null payload is
// written as null.
TEST(EventScript, CallsThePageDispatcherWithJsonArguments) {
  EXPECT_EQ(event_script("app://window-hide", nullptr),
            "window.__inkforgeDispatchEvent && "
            "window.__inkforgeDispatchEvent(\"app://window-hide\", null);");
  // Quotes and line breaks cannot end the string literal early.
  EXPECT_EQ(event_script("open-file", Json::array({"/tmp/a\"b\n.md", std::string("\xfe")})),
            "window.__inkforgeDispatchEvent && window.__inkforgeDispatchEvent(\"open-file\", "
            "[\"/tmp/a\\\"b\\n.md\",\"\xEF\xBF\xBD\"]);");
}

// Only the inkforge scheme with host exactly localhost and no port is allowed, with or without a
// path or query. The second column is the opener's permission, and only the https and mailto cases
// set it.
TEST(Navigation, StaysOnThePackagedOrigin) {
  struct Case {
    const char* uri;
    bool opener_allows;
    NavigationVerdict verdict;
  } cases[] = {
      {"inkforge://localhost/index.html", false, NavigationVerdict::Allow},
      {"inkforge://localhost/", false, NavigationVerdict::Allow},
      {"inkforge://localhost", false, NavigationVerdict::Allow},
      {"inkforge://localhost?x=1", false, NavigationVerdict::Allow},
      {"about:srcdoc", false, NavigationVerdict::Ignore},
      {"inkforge://localhost.evil.example/", false, NavigationVerdict::Ignore},
      {"inkforge://localhost:8080/", false, NavigationVerdict::Ignore},
      {"inkforge://other/index.html", false, NavigationVerdict::Ignore},
      {"https://example.com/", true, NavigationVerdict::OpenExternally},
      {"mailto:a@b.c", true, NavigationVerdict::OpenExternally},
      {"file:///etc/passwd", false, NavigationVerdict::Ignore},
      {"about:blank", false, NavigationVerdict::Ignore},
      {"javascript:alert(1)", false, NavigationVerdict::Ignore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(decide_navigation(c.uri, c.opener_allows), c.verdict);
  }
}

// Lines starting with # are skipped, non-file URIs are dropped, and percent escapes decode as
// UTF-8 bytes, so %E7%AC%94%E8%AE%B0 becomes 笔记.
TEST(UriList, KeepsLocalFilePathsOnly) {
  auto paths = paths_from_uri_list(
      "# comment\r\nfile:///home/u/%E7%AC%94%E8%AE%B0.md\r\nhttps://example.com/a.md\r\n"
      "file:///tmp/a%20b.txt\r\n");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/home/u/笔记.md");
  EXPECT_EQ(paths[1], "/tmp/a b.txt");
  // Empty input gives no paths, not one empty path.
  EXPECT_TRUE(paths_from_uri_list("").empty());
}

}  // namespace
}  // namespace inkforge::gtk

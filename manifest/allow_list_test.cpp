/*
 * Checks CommandAllowList against tables of cases. The first test takes the list from
 * build_app_manifest over an empty AssetBundle and checks, for each operation, window and origin,
 * both allows and the exact refusal text, which pins down the order of checks in refusal. The
 * second checks that page_command_allow_list keeps its four opener patterns as given and which
 * URLs they admit, including case, empty remainders and look-alike schemes. The third checks that
 * each malformed pattern makes the constructor throw with the pattern quoted in the message.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "manifest.hpp"

namespace inkforge {
namespace {

TEST(CommandAllowList, GrantsOnlyThePageServicesToMainFromThePackagedPage) {
  CommandAllowList grants = build_app_manifest(AssetBundle()).allow_list;
  struct Case {
    const char* operation;
    const char* window;
    bool packaged;
    const char* refusal;  // null when allowed
  } cases[] = {
      {"service:event.listen", "main", true, nullptr},
      {"service:event.unlisten", "main", true, nullptr},
      {"service:dialog.open", "main", true, nullptr},
      {"service:opener.open_url", "main", true, nullptr},
      {"service:window.show", "main", true, nullptr},
      {"service:window.show", "main", false, "service:window.show is not allowed from this origin"},
      {"service:dialog.open", "settings", true,
       "service:dialog.open is not allowed for the window \"settings\""},
      {"service:dialog.open", "Main", true,
       "service:dialog.open is not allowed for the window \"Main\""},
      {"service:opener.open_url", "main", false,
       "service:opener.open_url is not allowed from this origin"},
      {"service:window.minimize", "main", true, "service:window.minimize is not allowed"},
      {"service:dialog.ask", "main", true, "service:dialog.ask is not allowed"},
      {"service:dialog.open ", "main", true, "service:dialog.open  is not allowed"},
      {"read_file", "main", true, "read_file is not allowed"},
  };
  // Each case checks both methods, so allows must always be the exact negation of refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " / " + c.window);
    auto refusal = grants.refusal(c.operation, c.window, c.packaged);
    EXPECT_EQ(grants.allows(c.operation, c.window, c.packaged), c.refusal == nullptr);
    if (c.refusal) {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(*refusal, c.refusal);
    } else {
      // The streamed *refusal is only evaluated when the expectation fails, where the optional
      // does hold a value, so the message shows the unexpected refusal.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    }
  }
}

TEST(CommandAllowList, OpenerScope) {
  CommandAllowList grants = page_command_allow_list();
  // The public list keeps the patterns as given; only the compiled copy is lowercased and trimmed.
  EXPECT_EQ(grants.opener_scope,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"Mailto:someone@example.com", true},
      {"mailto:", true},
      {"tel:+86-10-1234", true},
      {"http:/example.com", false},
      {"http:example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"data:text/html,hi", false},
      {"inkforge://localhost/index.html", false},
      {" https://example.com", false},
      {"//example.com", false},
      {"example.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(grants.opener_allows(c.url), c.allowed);
  }
}

TEST(CommandAllowList, RejectsMalformedPatterns) {
  // Each breaks one constructor rule in turn: no '*', no colon, a '*' before the end, no colon,
  // and a scheme starting with a digit.
  const char* cases[] = {"https://", "*", "https://*.example.com/*", "no-scheme*", "1x:*"};
  for (const char* pattern : cases) {
    SCOPED_TRACE(pattern);
    try {
      // The temporary exists only for its throw; reaching the next line means the pattern was
      // accepted.
      CommandAllowList({"service:opener.open_url"}, {pattern});
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("invalid URL pattern \"") + pattern + "\"");
    }
  }
}

}  // namespace
}  // namespace inkforge

/*
 * Tests send_chat_completion end to end against FakeService, a local HTTP listener that records
 * each request it gets and answers with scripted bytes. Most tests build settings with
 * settings_for, send hello() or a custom request, then compare the recorded request or the
 * flattened outcome string with an exact expectation. The groups cover the request body and
 * headers, how replies and status codes become a result or one error text, hiding an echoed API
 * key, size and time limits, URL and header checks, and TLS certificate checking. The endpoint URL
 * and Kimi model helpers are checked directly at the end.
 */
#include "chat_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <thread>

#include "lib/base64.hpp"
#include "testing/fake_service.hpp"

namespace inkforge::ai {
namespace {

using testing::Connection;
using testing::FakeService;
using testing::http_reply;
using testing::ReceivedRequest;

// The service echoes this key verbatim in the echo tests, so the expected texts spell out its
// first four and last four characters.
constexpr const char* kKey = "sk-test-0123456789";

// Every test starts from settings that pass validation and use the minimum timeout, so a stalled
// fake service ends the call after the 5000 ms floor rather than a longer deadline.
AiConfig settings_for(const std::string& base_url) {
  AiConfig config;
  config.enabled = true;
  config.api_key = kKey;
  config.base_url = base_url;
  config.model = "gpt-4o-mini";
  config.timeout_ms = MIN_AI_TIMEOUT_MS;
  return config;
}

// The message text is non-ASCII, so every request body built from it carries multi-byte UTF-8.
ChatCompletionRequest hello() {
  ChatCompletionRequest request;
  request.messages.push_back({"user", "你好"});
  return request;
}

// A service that answers every request with the same raw bytes.
testing::Handler replying(std::string raw) {
  // The raw string is moved into the handler and sent unchanged on every connection; it must
  // already be a complete HTTP response, usually built with http_reply.
  return [raw = std::move(raw)](const ReceivedRequest&, Connection& c) { c.send(raw); };
}

// Folds success and failure into one string, "ok " plus the compact JSON of the result or "err "
// plus the error text, so a single EXPECT_EQ checks which branch was taken and its content.
std::string outcome(const Result<ChatCompletionResult>& result) {
  return result ? "ok " + dump_compact(to_json(*result)) : "err " + result.error();
}

// A full successful reply whose model differs from the one sent, so the result can show the
// reply's model winning over the sent model.
constexpr const char* kOkBody =
    R"({"id":"chatcmpl-1","object":"chat.completion","model":"gpt-4o-mini-2024-07-18",)"
    R"("choices":[{"index":0,"message":{"role":"assistant","content":"好的"},)"
    R"("finish_reason":"stop"}],"usage":{"prompt_tokens":9,"completion_tokens":2,"total_tokens":11}})";

// The expected bodies show the wire rules: keys sorted by bytes, "max_tokens" written as null when
// unset, the float temperature widened to double (0.7f prints as 0.699999988079071), and a
// non-finite temperature written as null.
TEST(ChatRequest, BodyBytesFollowTheModelAndTemperatureRules) {
  // Each optional field left as nullopt leaves the request field unset, so the body must fall back
  // to the settings model and the default temperature.
  struct Case {
    const char* name;
    std::optional<std::string> model;
    std::optional<float> temperature;
    std::optional<std::uint32_t> max_tokens;
    std::vector<ChatMessage> messages;
    std::string expected;
  } cases[] = {
      {"defaults",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {{"user", "你好"}},
       R"({"max_tokens":null,"messages":[{"content":"你好","role":"user"}],"model":"gpt-4o-mini",)"
       R"("stream":false,"temperature":0.699999988079071})"},
      {"kimi with blanks ignores the asked temperature",
       " Kimi-K2-0905 ",
       0.2f,
       100u,
       {{"system", "s"}, {"user", "u"}},
       R"({"max_tokens":100,"messages":[{"content":"s","role":"system"},{"content":"u","role":"user"}],)"
       R"("model":" Kimi-K2-0905 ","stream":false,"temperature":0.6000000238418579,)"
       R"("thinking":{"type":"disabled"}})"},
      {"provider prefix before kimi-k2.",
       "moonshot/kimi-k2.5",
       std::nullopt,
       std::nullopt,
       {},
       R"({"max_tokens":null,"messages":[],"model":"moonshot/kimi-k2.5","stream":false,)"
       R"("temperature":0.6000000238418579,"thinking":{"type":"disabled"}})"},
      {"ending in kimi-k2 is not kimi",
       "my-kimi-k2",
       1.0f,
       0u,
       {{"user", "x"}},
       R"({"max_tokens":0,"messages":[{"content":"x","role":"user"}],"model":"my-kimi-k2",)"
       R"("stream":false,"temperature":1.0})"},
      {"blank request model falls back",
       "\u3000 ",
       std::numeric_limits<float>::infinity(),
       4294967295u,
       {{"tool", "a\"b\\c\n\u0001"}},
       R"({"max_tokens":4294967295,"messages":[{"content":"a\"b\\c\n\u0001","role":"tool"}],)"
       R"("model":"gpt-4o-mini","stream":false,"temperature":null})"},
  };
  // Each case gets a fresh service, so requests() holds only the one request that case sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(replying(http_reply(200, kOkBody)));
    ChatCompletionRequest request;
    request.messages = c.messages;
    request.model = c.model;
    request.temperature = c.temperature;
    request.max_tokens = c.max_tokens;
    // The settings model is gpt-4o-mini. A request model that is not blank replaces it in the body
    // as given, blanks included; the ideographic-space case counts as blank and falls back.
    auto result = send_chat_completion(settings_for(service.url()), request);
    ASSERT_TRUE(result) << result.error();
    auto received = service.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, c.expected);
  }
}

// The base URL ends in "//  " and the key is padded with blanks and a tab. Both are trimmed, so
// the target is exactly /v1/chat/completions and the bearer token is the bare key.
TEST(ChatRequest, PostsToTheEndpointWithExactlyTheseHeaders) {
  FakeService service(replying(http_reply(200, kOkBody)));
  AiConfig settings = settings_for(service.url("/v1//  "));
  settings.api_key = std::string("  ") + kKey + "\t";
  auto result = send_chat_completion(settings, hello());
  ASSERT_TRUE(result) << result.error();
  auto received = service.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/v1/chat/completions");
  std::string body = received[0].body;
  // The header list is compared in order and in full, so any extra header, such as a user agent or
  // Expect, fails the test.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(service.port())}, {"Accept", "*/*"},
      {"Authorization", std::string("Bearer ") + kKey},        {"Content-Type", "application/json"},
      {"Content-Length", std::to_string(body.size())},
  };
  EXPECT_EQ(received[0].headers, expected);
}

// The body is 3 << 19 = 1,572,864 bytes of content plus the JSON wrapper. That is above the
// threshold, so this shows no Expect: 100-continue header goes out and the body is not held back.
TEST(ChatRequest, LargeBodyGoesOutWithoutWaitingForContinue) {
  FakeService service(replying(http_reply(200, kOkBody)));
  ChatCompletionRequest request;
  // Past libcurl's 1 MiB threshold for "Expect", within the request limit.
  request.messages.push_back({"user", std::string(3 << 19, 'a')});
  auto result = send_chat_completion(settings_for(service.url()), request);
  ASSERT_TRUE(result) << result.error();
  auto received = service.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_FALSE(received[0].has_header("Expect"));
  EXPECT_GT(received[0].body.size(), std::size_t{3} << 19);
}

// Replies are parsed by content, not by content type: text/plain bodies with status 200 still
// become results.
TEST(ChatReply, SuccessfulRepliesBecomeTheResult) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"full reply with usage", kOkBody,
       R"(ok {"content":"好的","model":"gpt-4o-mini-2024-07-18","finishReason":"stop",)"
       R"("usage":{"promptTokens":9,"completionTokens":2,"totalTokens":11}})"},
      {"null content, partial usage, no model",
       R"({"choices":[{"message":{"content":null}}],"usage":{"prompt_tokens":5}})",
       R"(ok {"content":"","model":"gpt-4o-mini","finishReason":null,)"
       R"("usage":{"promptTokens":5,"completionTokens":0,"totalTokens":0}})"},
      {"empty model name is kept, later choices unused",
       R"({"model":"","choices":[{"message":{}},{"message":{"content":"second"},"finish_reason":"x"}]})",
       R"(ok {"content":"","model":"","finishReason":null,"usage":null})"},
      {"invalid UTF-8 replaced, white space around the value",
       "\n {\"choices\":[{\"message\":{\"content\":\"a\xC3(b\xF0\x9F\x98\"}}]} \r\n",
       "ok {\"content\":\"a\xEF\xBF\xBD(b\xEF\xBF\xBD\",\"model\":\"gpt-4o-mini\","
       "\"finishReason\":null,\"usage\":null}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(replying(http_reply(200, c.body, "text/plain")));
    EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), hello())), c.expected);
  }
}

// A non-2xx status quotes error.message when the body has a string there. Otherwise it quotes the
// whole body, cut to MAX_QUOTED_CHARS. Parse failures on a 200 get their own prefix, and a
// transfer cut short gets the read-failure prefix.
TEST(ChatReply, FailuresGiveTheirMessages) {
  std::string long_body(5000, 'x');
  std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  struct Case {
    const char* name;
    std::string raw;
    std::string expected;
  } cases[] = {
      {"401 with an error object",
       http_reply(401, R"({"error":{"message":"Incorrect API key provided","type":"auth"}})"),
       "err HTTP 401: Incorrect API key provided"},
      {"401 plain text", http_reply(401, "Unauthorized", "text/plain"),
       "err HTTP 401: Unauthorized"},
      {"404 with an error object", http_reply(404, R"({"error":{"message":"model not found"}})"),
       "err HTTP 404: model not found"},
      {"404 page", http_reply(404, "404 page not found", "text/plain"),
       "err HTTP 404: 404 page not found"},
      {"429 with an error object", http_reply(429, R"({"error":{"message":"Rate limit reached"}})"),
       "err HTTP 429: Rate limit reached"},
      {"429 plain text", http_reply(429, "Too Many Requests", "text/plain"),
       "err HTTP 429: Too Many Requests"},
      {"500 empty", http_reply(500, ""), "err HTTP 500: "},
      {"500 error as text", http_reply(500, R"({"error":"boom"})"),
       R"(err HTTP 500: {"error":"boom"})"},
      {"500 error without message", http_reply(500, R"({"error":{"code":1}})"),
       R"(err HTTP 500: {"error":{"code":1}})"},
      {"502 page", http_reply(502, html, "text/html"), "err HTTP 502: " + html},
      {"long body quoted in part", http_reply(503, long_body, "text/plain"),
       "err HTTP 503: " + std::string(2000, 'x')},
      {"malformed JSON", http_reply(200, "{not json"),
       "err 解析 API 响应失败: [json.exception.parse_error.101] parse error at line 1, column 3: "
       "syntax error while parsing object key - invalid literal; last read: '{no'; expected string "
       "literal"},
      {"no choices key", http_reply(200, R"({"model":"m"})"),
       "err 解析 API 响应失败: missing field `choices`"},
      {"empty choices", http_reply(200, R"({"choices":[]})"), "err API 响应缺少 choices"},
      {"later choice malformed", http_reply(200, R"({"choices":[{"message":{}},{"message":3}]})"),
       "err 解析 API 响应失败: `choices[1].message`: invalid type: number 3, expected an object"},
      {"duplicate key", http_reply(200, R"({"choices":[],"choices":[]})"),
       "err 解析 API 响应失败: duplicate key \"choices\""},
      {"negative count",
       http_reply(200, R"({"choices":[{"message":{}}],"usage":{"total_tokens":-1}})"),
       "err 解析 API 响应失败: `usage.total_tokens`: invalid value: number -1, expected an "
       "unsigned "
       "32-bit whole number"},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{",
       "err 读取响应失败: transfer closed with 99 bytes remaining to read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(replying(c.raw));
    EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), hello())), c.expected);
  }
}

// Some services quote the key they refused; the error text the page shows and may keep gets
// the hint form instead, wherever the key stands in it.
TEST(ChatReply, AnEchoedKeyBecomesItsHint) {
  struct Case {
    const char* name;
    std::string key;
    std::string raw;
    std::string expected;
  } cases[] = {
      {"error object", kKey,
       http_reply(401,
                  R"({"error":{"message":"Incorrect API key provided: sk-test-0123456789."}})"),
       "err HTTP 401: Incorrect API key provided: sk-t…6789."},
      {"whole body, twice", kKey,
       http_reply(403, "key sk-test-0123456789 refused (sk-test-0123456789)", "text/plain"),
       "err HTTP 403: key sk-t…6789 refused (sk-t…6789)"},
      {"stored with blanks around it", std::string(" ") + kKey + "\n",
       http_reply(401, R"({"error":{"message":"bad key sk-test-0123456789"}})"),
       "err HTTP 401: bad key sk-t…6789"},
      {"too short for a hint", "k-short",
       http_reply(401, R"({"error":{"message":"Incorrect API key provided: k-short"}})"),
       "err HTTP 401: Incorrect API key provided: …"},
      {"not echoed", kKey, http_reply(401, R"({"error":{"message":"Incorrect API key"}})"),
       "err HTTP 401: Incorrect API key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(replying(c.raw));
    AiConfig settings = settings_for(service.url());
    settings.api_key = c.key;
    EXPECT_EQ(outcome(send_chat_completion(settings, hello())), c.expected);
  }
}

// The key in any form a service could echo it in: each is replaced by the hint, and the text
// around it stays as it was.
TEST(KeyHiding, EveryFormOfTheKeyBecomesItsHint) {
  // The hint keeps the first four and last four characters around "…"; api_key_hint returns a
  // value that must be present for this key.
  const std::string key = "sk-proj-AbC123xyz789QRStuv456LMNop";  // 33 characters
  const std::string hint = "sk-p…MNop";
  const std::string hint_of_key = *api_key_hint(key);
  ASSERT_EQ(hint_of_key, hint);
  std::string upper = key;
  // Upper-casing only changes the key's letters, so the match must ignore case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string full_width;
  for (char c : key) {
    // Adding 0xFEE0 moves each printable ASCII character to its full-width form. The next three
    // lines write that code point as three-byte UTF-8, which holds because each result lies
    // between U+0800 and U+FFFF.
    char32_t wide = static_cast<char32_t>(c) + 0xFEE0;
    full_width += static_cast<char>(0xE0 | (wide >> 12));
    full_width += static_cast<char>(0x80 | ((wide >> 6) & 0x3F));
    full_width += static_cast<char>(0x80 | (wide & 0x3F));
  }
  std::string percent;
  // Every byte is percent-encoded, letters included, with upper-case hex.
  for (unsigned char c : key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    percent += '%';
    percent += kHex[c >> 4];
    percent += kHex[c & 15];
  }
  std::string json_escaped;
  for (unsigned char c : key) {
    static constexpr char kHex[] = "0123456789abcdef";
    json_escaped += "\\u00";
    json_escaped += kHex[c >> 4];
    json_escaped += kHex[c & 15];
  }
  std::string hex;
  // Plain lower-case hex of each byte, two digits per byte with no separator.
  for (unsigned char c : key) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"as it is", "bad key " + key + "."},
      {"upper case", "bad key " + upper + "."},
      {"percent-encoded", "bad key " + percent + "."},
      {"partly percent-encoded", "bad key sk%2Dproj%2DAbC123xyz789QRStuv456LMNop."},
      {"JSON-escaped", "bad key " + json_escaped + "."},
      {"escaped solidus and break", "bad key sk-proj-AbC123\\nxyz789QRStuv456LMNop."},
      {"HTML entities", "bad key &#115;&#x6B;-proj-AbC123xyz789QRStuv456LMNop."},
      {"split by a line break", "bad key sk-proj-AbC123xyz\r\n789QRStuv456LMNop."},
      {"zero-width space inside", "bad key sk-proj-AbC123\u200Bxyz789QRStuv456LMNop."},
      {"word joiner and soft hyphen", "bad key sk-proj\u2060-AbC\u00AD123xyz789QRStuv456LMNop."},
      {"NUL inside", std::string("bad key sk-proj-AbC123") + '\0' + "xyz789QRStuv456LMNop."},
      {"direction marks inside", "bad key sk-proj-\u200EAbC123xyz789\u202EQRStuv456LMNop."},
      {"full-width", "bad key " + full_width + "."},
      {"full-width sk only", "bad key \uFF53\uFF4B-proj-AbC123xyz789QRStuv456LMNop."},
      {"base64 at the start", "bad key " + base64_encode(key) + "."},
      {"base64 of the header", "bad key " + base64_encode("Bearer " + key).substr(8) + "."},
      {"hex", "bad key " + hex + "."},
      {"cut short", "bad key sk-proj-AbC123xyz789QRStu."},
      {"its end alone", "bad key 789QRStuv456LMNop."},
  };
  // For forms that are only partly one run, the check is looser: both inner fragments are gone,
  // the surrounding text is intact, and at least one ellipsis was put in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown = hide_api_key(c.text, key);
    EXPECT_EQ(shown.find("AbC123"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("QRStuv"), std::string::npos) << shown;
    EXPECT_TRUE(shown.starts_with("bad key ")) << shown;
    EXPECT_TRUE(shown.ends_with(".")) << shown;
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
  }
  // Exact results where the whole form is one run.
  EXPECT_EQ(hide_api_key("bad key " + upper + ".", key), "bad key " + hint + ".");
  EXPECT_EQ(hide_api_key("bad key " + percent + ".", key), "bad key " + hint + ".");
  EXPECT_EQ(hide_api_key("bad key " + full_width + ".", key), "bad key " + hint + ".");
  // The line break inside the key is swallowed along with it, so both halves become one hint.
  EXPECT_EQ(hide_api_key("x sk-proj-AbC123xyz\n789QRStuv456LMNop y", key), "x " + hint + " y");
  // Text that only shares a few of the key's characters is left alone.
  EXPECT_EQ(hide_api_key("Incorrect API key provided: sk-proj-****op", key),
            "Incorrect API key provided: sk-proj-****op");
  // Six characters from the key's end are too short a run to count as the key.
  EXPECT_EQ(hide_api_key("request id 456LMN", key), "request id 456LMN");
}

// A long error is cut for the dialog only after the key was hidden: the cut used to fall
// inside the key and leave most of it.
TEST(ChatReply, AKeyAcrossTheCutOfALongErrorIsHidden) {
  const std::string key = "sk-proj-AbC123xyz789QRStuv456LMNop";
  // The message is 1992 'e' characters, a space, the key, then " tail". Hiding first gives
  // "sk-p…MNop", and cutting at 2000 characters keeps 1993 + "sk-p…MN". The ellipsis counts as one
  // character, not three bytes.
  const std::string message = std::string(MAX_QUOTED_CHARS - 8, 'e') + " " + key + " tail";
  FakeService service(replying(http_reply(401, R"({"error":{"message":")" + message + R"("}})")));
  AiConfig settings = settings_for(service.url());
  settings.api_key = key;
  auto result = send_chat_completion(settings, hello());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "HTTP 401: " + std::string(MAX_QUOTED_CHARS - 8, 'e') + " sk-p…MN");
  EXPECT_EQ(result.error().find("AbC"), std::string::npos);
}

// A request past the limit is refused with its size before anything is sent.
TEST(ChatRequest, OversizedRequestIsRefusedBeforeSending) {
  // The 6,900,000 content bytes plus the wrapper come to about 6.58 MiB, shown as 6.6 MB. The
  // limit 2 << 20 is shown as 2.0 MB, so the text divides by 1,048,576.
  FakeService service(replying(http_reply(200, kOkBody)));
  ChatCompletionRequest request;
  request.messages.push_back({"user", std::string(6'900'000, 'c')});
  EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), request)),
            "err 要发送给 AI 的内容过大（6.6 MB），单次请求最多 2.0 MB，请缩短内容后重试");
  ChatCompletionRequest fits;
  // The content is 200 bytes under the limit, which leaves room for the JSON wrapper, so this
  // request is sent.
  fits.messages.push_back({"user", std::string(MAX_REQUEST_BODY_BYTES - 200, 'c')});
  EXPECT_TRUE(send_chat_completion(settings_for(service.url()), fits));
  // Only the fitting request reached the service, so the oversized one was refused before anything
  // went out.
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST(ChatReply, ParseErrorsQuoteLittleOfTheBody) {
  // A quote followed by 10,000 'q' characters is an unterminated string. The parser's message
  // quotes what it last read, and that quote is cut to MAX_QUOTED_CHARS.
  FakeService service(replying(http_reply(200, "\"" + std::string(10000, 'q'))));
  auto result = send_chat_completion(settings_for(service.url()), hello());
  ASSERT_FALSE(result);
  const std::string prefix = "解析 API 响应失败: [json.exception.parse_error.101] parse error";
  EXPECT_EQ(result.error().substr(0, prefix.size()), prefix);
  // The error is the prefix plus exactly 2000 characters; since 'q' is one byte, byte and
  // character counts agree here.
  EXPECT_EQ(result.error().size(), std::string("解析 API 响应失败: ").size() + MAX_QUOTED_CHARS);
}

TEST(ChatReply, RedirectIsNotFollowed) {
  FakeService elsewhere(replying(http_reply(200, kOkBody)));
  // The 302 points at a working service, but it is treated as a failing status and its body is
  // quoted.
  FakeService service(replying(http_reply(
      302, "moved", "text/plain", "Location: " + elsewhere.url("/v1/chat/completions") + "\r\n")));
  EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), hello())),
            "err HTTP 302: moved");
  // The second service got nothing, so the Location header was not followed.
  EXPECT_EQ(elsewhere.requests().size(), 0u);
}

TEST(ChatReply, DeadlineBeforeTheHeadIsATimeout) {
  // stall() keeps the connection open without answering, so the deadline passes before any status
  // line arrives.
  FakeService service([](const ReceivedRequest&, Connection& c) { c.stall(); });
  AiConfig settings = settings_for(service.url());
  settings.timeout_ms = 0;  // raised to the 5 s floor
  EXPECT_EQ(outcome(send_chat_completion(settings, hello())),
            "err 请求超时，请检查网络或增大 timeoutMs");
}

// The head arrives but only one of 1000 announced body bytes does, so the same deadline is
// reported as a read failure naming 5000 ms.
TEST(ChatReply, DeadlineDuringTheBodyIsAReadFailure) {
  FakeService service([](const ReceivedRequest&, Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
    c.stall();
  });
  EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), hello())),
            "err 读取响应失败: the deadline of 5000 ms passed while the reply body was arriving");
}

TEST(ChatReply, RefusedConnectionIsANetworkFailure) {
  std::uint16_t port;
  {
    // Destroying the service in this scope leaves a port on which nothing listens; the handler is
    // never called.
    FakeService closed(replying(""));
    port = closed.port();
  }
  auto result = send_chat_completion(
      settings_for("http://127.0.0.1:" + std::to_string(port) + "/v1"), hello());
  EXPECT_EQ(outcome(result), "err 网络请求失败: Failed to connect to 127.0.0.1 port " +
                                 std::to_string(port) + ": Couldn't connect to server");
}

// The 32 MiB limit is inclusive and is enforced both from an announced length and while bytes
// stream in.
TEST(ChatReply, BodiesBeyond32MiBAreRefused) {
  const std::size_t limit = MAX_REPLY_BODY_BYTES;
  std::string prefix = R"({"choices":[{"message":{"content":")";
  std::string suffix = R"("}}]})";
  // The content is sized so that prefix, content and suffix together are exactly
  // MAX_REPLY_BODY_BYTES.
  std::string exact = prefix + std::string(limit - prefix.size() - suffix.size(), 'a') + suffix;
  ASSERT_EQ(exact.size(), limit);
  {
    SCOPED_TRACE("exactly 32 MiB is read");
    FakeService service(replying(http_reply(200, exact)));
    auto result = send_chat_completion(settings_for(service.url()), hello());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->content.size(), limit - prefix.size() - suffix.size());
  }
  {
    SCOPED_TRACE("one byte more, announced");
    // One trailing blank makes the announced length one byte over, which is refused even though
    // the JSON would parse.
    FakeService service(replying(http_reply(200, exact + " ")));
    EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), hello())),
              "err 读取响应失败: the reply body is larger than 32 MiB");
  }
  {
    SCOPED_TRACE("without a length, until the connection closes");
    // With no Content-Length, the limit can only be found by counting bytes as they arrive.
    FakeService service([&](const ReceivedRequest&, Connection& c) {
      c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
      std::string chunk(1 << 20, 'b');
      // Up to 40 chunks of 1 MiB are sent, past the 32 MiB limit. The loop stops early when send
      // fails after the client gives up and closes the connection.
      for (int i = 0; i < 40 && c.send(chunk); ++i) {
      }
    });
    EXPECT_EQ(outcome(send_chat_completion(settings_for(service.url()), hello())),
              "err 读取响应失败: the reply body is larger than 32 MiB");
  }
}

// All of these base URLs are refused before any connection is made, which the zero request count
// after the loop confirms.
TEST(ChatRequest, OnlyHttpAndHttpsUrlsAreUsed) {
  FakeService service(replying(http_reply(200, kOkBody)));
  std::string hostport = "127.0.0.1:" + std::to_string(service.port());
  const std::string refused = "err 网络请求失败: the base URL must start with http:// or https://";
  struct Case {
    std::string base_url;
    std::string expected;
  } cases[] = {
      {hostport + "/v1", refused},
      {"ftp://" + hostport + "/v1", refused},
      {"file:///etc", refused},
      {"gopher://" + hostport, refused},
      {"/", refused},
      {"http://", refused},
      {"http:///v1", "err 网络请求失败: the base URL names no host"},
      {std::string("http://127.0.0.1\0.evil/v1", 25),
       "err 网络请求失败: the base URL contains a NUL character"},
      {"http:/" + hostport + "/v1", refused},
      {"https://exa mple.com/v1", "err 网络请求失败: invalid URL: Bad hostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_url);
    EXPECT_EQ(outcome(send_chat_completion(settings_for(c.base_url), hello())), c.expected);
  }
  EXPECT_EQ(service.requests().size(), 0u);
  SCOPED_TRACE("upper-case scheme");
  EXPECT_TRUE(send_chat_completion(settings_for("HTTP://" + hostport + "/v1"), hello()));
}

// A CR, LF or NUL in a value that goes into a header is refused, so no extra header line can be
// added.
TEST(ChatRequest, HeaderValuesWithLineBreaksAreRefusedBeforeSending) {
  FakeService service(replying(http_reply(200, kOkBody)));
  struct Case {
    const char* name;
    std::string key;
    std::string model;
    std::string expected;
  } cases[] = {
      {"key with CR LF", "sk-a\r\nX-Injected: 1", "gpt-4o-mini",
       "err 网络请求失败: the API key contains a line break or NUL character"},
      {"key with LF", "sk-a\nb", "gpt-4o-mini",
       "err 网络请求失败: the API key contains a line break or NUL character"},
      {"key with NUL", std::string("sk-a\0b", 6), "gpt-4o-mini",
       "err 网络请求失败: the API key contains a line break or NUL character"},
      {"model with LF", kKey, "gpt\nX: y",
       "err 网络请求失败: the model name contains a line break or NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiConfig settings = settings_for(service.url());
    settings.api_key = c.key;
    settings.model = c.model;
    std::string text = outcome(send_chat_completion(settings, hello()));
    EXPECT_EQ(text, c.expected);
    // The refusal never quotes the key it refused.
    EXPECT_EQ(text.find(c.key), std::string::npos);
  }
  EXPECT_EQ(service.requests().size(), 0u);
}

TEST(ChatRequest, UnreadySettingsSendNothing) {
  FakeService service(replying(http_reply(200, kOkBody)));
  AiConfig off = settings_for(service.url());
  off.enabled = false;
  EXPECT_EQ(outcome(send_chat_completion(off, hello())), "err AI 功能未启用，请先在设置中开启");
  AiConfig no_model = settings_for(service.url());
  // Two ideographic spaces count as blank, so the model is treated as unset.
  no_model.model = "\u3000\u3000";
  EXPECT_EQ(outcome(send_chat_completion(no_model, hello())), "err 未配置模型名称");
  EXPECT_EQ(service.requests().size(), 0u);
}

TEST(ChatRequest, HugeDeadlineHasNoUpperBound) {
  FakeService service(replying(http_reply(200, kOkBody)));
  AiConfig settings = settings_for(service.url());
  // The largest uint64 timeout is accepted and the call completes normally.
  settings.timeout_ms = std::numeric_limits<std::uint64_t>::max();
  auto result = send_chat_completion(settings, hello());
  EXPECT_TRUE(result) << result.error();
}

// A TLS listener with a freshly made self-signed certificate: it must not be trusted.
TEST(ChatRequest, UntrustedCertificateIsRefused) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);

  // The address is zeroed, so the port is 0 and the system picks a free loopback port; getsockname
  // reads it back.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  // One connection is accepted and one TLS handshake is tried. The thread then frees its objects
  // whether the handshake worked or not.
  std::thread server([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_accept(ssl);  // the client gives up during the handshake
    SSL_free(ssl);
    ::close(fd);
  });
  auto result = send_chat_completion(
      settings_for("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1"),
      hello());
  // The thread is joined and the OpenSSL objects freed before the result is checked.
  server.join();
  ::close(listener);
  SSL_CTX_free(ctx);
  X509_free(cert);
  EVP_PKEY_free(key);
  // The client verifies the certificate chain and refuses an issuer it does not trust.
  EXPECT_EQ(outcome(result), "err 网络请求失败: SSL certificate problem: self-signed certificate");
}

// chat_completions_url only trims and joins; it does not validate, so an empty or all-slash base
// still yields "/chat/completions".
TEST(ChatHelpers, EndpointUrlAndKimiModels) {
  struct Url {
    const char* base;
    const char* expected;
  } urls[] = {
      {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
      {" https://api.example.com/v1/// \u3000", "https://api.example.com/v1/chat/completions"},
      {"///", "/chat/completions"},
      {"", "/chat/completions"},
  };
  for (const Url& u : urls) {
    SCOPED_TRACE(u.base);
    EXPECT_EQ(chat_completions_url(u.base), u.expected);
  }
  struct Model {
    const char* name;
    bool kimi;
  } models[] = {{"kimi-k2", true},           {" Kimi-K2-0905 ", true}, {"moonshot/kimi-k2.5", true},
                {"provider/kimi-k2", false}, {"kimi-k1.5", false},     {"KIMI-K2.", true}};
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(is_kimi_k2_model(m.name), m.kimi);
  }
}

}  // namespace
}  // namespace inkforge::ai

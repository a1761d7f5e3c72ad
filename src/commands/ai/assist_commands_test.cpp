// The three assistant commands end to end: settings read from the file and the secret store,
// the request the service receives, and the reply record.

#include <gtest/gtest.h>

#include "ai_commands.hpp"
#include "testing/ai_test_support.hpp"
#include "testing/fake_service.hpp"

namespace inkforge::ai {
namespace {

using testing::Connection;
using testing::FakeApp;
using testing::FakeService;
using testing::http_reply;
using testing::ReceivedRequest;
using testing::TempDir;

// Written out again here on purpose: the prompts are part of the product.
const std::string kBase =
    "你是「Scrivlet」笔记应用内置的写作助手。用户笔记以 Markdown 保存。"
    "请只输出可直接插入笔记的正文，不要解释、不要包裹 ```markdown "
    "代码块，除非用户明确要求代码示例。";
const std::string kPolish =
    "润色用户提供的 Markdown，修正语病与标点，优化表达，保留原有结构与含义。只输出润色后的完整 "
    "Markdown。";
const std::string kSummarize = "用简洁的中文要点总结笔记，使用 Markdown 无序列表。只输出摘要。";
const std::string kDefault = "按用户要求处理笔记内容。";

// The reply names its own model and usage, so the tests can see that the served model replaces the
// configured one and that usage keys come back in camelCase.
constexpr const char* kReply =
    R"({"model":"served-model","choices":[{"message":{"content":"结果"},"finish_reason":"stop"}],)"
    R"("usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7}})";

// service, temp and app are built in declaration order: app takes temp's path, and SetUp points
// the app's settings at the service, which is already running.
class AssistCommands : public ::testing::Test {
 protected:
  void SetUp() override { testing::configure(app, temp.path(), service.url()); }

  // Folds the three outcomes into one string: "rejected" for a decoding error, "err" for a command
  // error, and compact JSON on success.
  std::string run_assist(const Json& raw) {
    auto request = decode_ai_assist_request(raw);
    if (!request) return "rejected " + request.error();
    auto reply = ai_assist(app, *request);
    return reply ? dump_compact(*reply) : "err " + reply.error();
  }
  // The "messages" of the last request the service received.
  Json last_messages() {
    // Returns null when nothing was sent, so a comparison fails readably instead of calling back()
    // on an empty list.
    auto received = service.requests();
    if (received.empty()) return nullptr;
    return Json::parse(received.back().body)["messages"];
  }

  FakeService service{
      [](const ReceivedRequest&, Connection& c) { c.send(http_reply(200, kReply)); }};
  TempDir temp;
  FakeApp app{temp.path()};
};

TEST_F(AssistCommands, PromptsPerAction) {
  // The blank lines around the note are trimmed from the user message, as each case's expected
  // user text shows.
  const std::string note = "\n\n# 标题\n\n正文。\n\n";
  // Between them the cases show several rules. Only translate ignores the title; other actions add
  // it only when it is not blank, and a lone U+3000 counts as blank. A custom instruction is used
  // as given: an empty one leaves the task empty and a missing one gets the default. An unknown or
  // differently cased action gets the default task. An empty targetLanguage still fills the slot.
  struct Case {
    const char* name;
    Json request;
    std::string system;
    std::string user;
  } cases[] = {
      {"polish with title, no selection",
       {{"action", "polish"}, {"markdown", note}, {"noteTitle", "周报"}},
       kBase + "\n\n任务：" + kPolish + "\n笔记标题：周报",
       "# 标题\n\n正文。"},
      {"summarize with a selection",
       {{"action", "summarize"}, {"markdown", note}, {"selection", "  正文。 \n"}},
       kBase + "\n\n任务：" + kSummarize,
       "笔记全文（供参考）：\n# 标题\n\n正文。\n\n---\n\n请处理以下选区：\n正文。"},
      {"translate ignores the title",
       {{"action", "translate"}, {"markdown", note}, {"noteTitle", "周报"}},
       kBase + "\n\n任务：将内容翻译为简体中文，保留 Markdown 格式。只输出译文。",
       "# 标题\n\n正文。"},
      {"translate with a target language",
       {{"action", "translate"}, {"markdown", "x"}, {"targetLanguage", "English"}},
       kBase + "\n\n任务：将内容翻译为English，保留 Markdown 格式。只输出译文。",
       "x"},
      {"translate with an empty target language",
       {{"action", "translate"}, {"markdown", "x"}, {"targetLanguage", ""}},
       kBase + "\n\n任务：将内容翻译为，保留 Markdown 格式。只输出译文。",
       "x"},
      {"custom instruction untrimmed, title with its blanks",
       {{"action", "custom"},
        {"markdown", "x"},
        {"instruction", " 改成诗 "},
        {"noteTitle", " 周报 "}},
       kBase + "\n\n任务： 改成诗 \n笔记标题： 周报 ",
       "x"},
      {"custom without instruction",
       {{"action", "custom"}, {"markdown", "x"}, {"instruction", nullptr}},
       kBase + "\n\n任务：" + kDefault,
       "x"},
      {"custom with an empty instruction",
       {{"action", "custom"}, {"markdown", "x"}, {"instruction", ""}, {"noteTitle", "\u3000"}},
       kBase + "\n\n任务：",
       "x"},
      {"letter case matters",
       {{"action", "Polish"}, {"markdown", "x"}},
       kBase + "\n\n任务：" + kDefault,
       "x"},
      {"blank selection counts as none, empty note is sent",
       {{"action", "rewrite"}, {"markdown", " \n "}, {"selection", " \u3000 "}},
       kBase + "\n\n任务：" + kDefault,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string action = c.request["action"];
    EXPECT_EQ(run_assist(c.request),
              R"({"action":")" + action +
                  R"(","content":"结果","model":"served-model",)"
                  R"("usage":{"promptTokens":3,"completionTokens":4,"totalTokens":7}})");
    Json expected = Json::array(
        {{{"content", c.system}, {"role", "system"}}, {{"content", c.user}, {"role", "user"}}});
    EXPECT_EQ(last_messages(), expected);
  }
  // The configured model, the default temperature and no token limit.
  std::string body = service.requests().back().body;
  // 0.699999988079071 is the float 0.7 widened to double, as the body builder stores temperatures;
  // max_tokens is null when the request sets none.
  EXPECT_TRUE(body.starts_with(R"({"max_tokens":null,"messages":)")) << body;
  EXPECT_TRUE(
      body.ends_with(R"(,"model":"gpt-4o-mini","stream":false,"temperature":0.699999988079071})"))
      << body;
}

TEST_F(AssistCommands, RequestDecoding) {
  struct Case {
    Json request;
    const char* expected;
  } cases[] = {
      {{{"action", "polish"}}, "rejected missing field `markdown`"},
      {{{"action", "polish"}, {"markdown", nullptr}},
       "rejected `markdown`: invalid type: null, expected a string"},
      {{{"markdown", "x"}}, "rejected missing field `action`"},
      {{{"action", "polish"}, {"markdown", "x"}, {"selection", 3}},
       "rejected `selection`: invalid value: number 3, expected a string"},
      {"polish", "rejected invalid type: string, expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(run_assist(c.request), c.expected);
  }
  // No case may reach the service: decoding errors stop the command before any request.
  EXPECT_EQ(service.requests().size(), 0u);
}

TEST_F(AssistCommands, ConnectionTest) {
  auto reply = test_ai_connection(app);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["ok"], true);
  EXPECT_EQ((*reply)["model"], "served-model");
  EXPECT_EQ((*reply)["message"], "结果");
  EXPECT_TRUE((*reply)["latencyMs"].is_number_unsigned());
  std::vector<std::string> keys;
  for (auto& [key, value] : reply->items()) keys.push_back(key);
  // The keys are compared in order, so the reply keeps insertion order rather than sorted order.
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "model", "latencyMs", "message"}));
  EXPECT_EQ(service.requests().back().body,
            R"({"max_tokens":8,"messages":[{"content":"Reply with exactly: ok","role":"user"}],)"
            R"("model":"gpt-4o-mini","stream":false,"temperature":0.699999988079071})");

  SCOPED_TRACE("switched off: nothing is sent");
  // A default AiConfig with only the URL set counts as switched off; the request count stays at
  // the one made above.
  AiConfig off;
  off.base_url = service.url();
  testing::write_text(temp.path() / "com.velmora.inkforge" / "ai-config.json",
                      serialize_ai_config(off));
  EXPECT_EQ(test_ai_connection(app).error(), "AI 功能未启用，请先在设置中开启");
  EXPECT_EQ(service.requests().size(), 1u);
}

// The cases show how a request maps to the body. Extra message fields such as name are dropped.
// 1e40 overflows the float temperature to infinity and is sent as null. 4294967295 is the largest
// maxTokens accepted, and a null model falls back to the configured one. Fractional, negative or
// larger maxTokens values are rejected before anything is sent.
TEST_F(AssistCommands, ChatCompletionPassesTheRequestOn) {
  struct Case {
    Json request;
    std::string expected_body;  // or the rejection
  } cases[] = {
      {{{"messages", Json::array()}},
       R"({"max_tokens":null,"messages":[],"model":"gpt-4o-mini","stream":false,)"
       R"("temperature":0.699999988079071})"},
      {{{"messages", {{{"role", "assistant"}, {"content", "hi"}, {"name", "x"}}}},
        {"model", "other"},
        {"temperature", 1e40},
        {"maxTokens", 4294967295u}},
       R"({"max_tokens":4294967295,"messages":[{"content":"hi","role":"assistant"}],)"
       R"("model":"other","stream":false,"temperature":null})"},
      {{{"messages", Json::array()}, {"temperature", 0}, {"model", nullptr}},
       R"({"max_tokens":null,"messages":[],"model":"gpt-4o-mini","stream":false,)"
       R"("temperature":0.0})"},
      {{{"messages", Json::array()}, {"maxTokens", 4294967296u}},
       "rejected `maxTokens`: invalid value: number 4294967296, expected an unsigned 32-bit whole "
       "number"},
      {{{"messages", Json::array()}, {"maxTokens", 1.5}},
       "rejected `maxTokens`: invalid value: number 1.5, expected an unsigned 32-bit whole number"},
      {{{"messages", Json::array()}, {"maxTokens", -1}},
       "rejected `maxTokens`: invalid value: number -1, expected an unsigned 32-bit whole number"},
      {{{"messages", Json::array()}, {"temperature", "hot"}},
       "rejected `temperature`: invalid type: string, expected a number"},
      {{{"messages", {{{"role", "user"}}}}}, "rejected missing field `messages[0].content`"},
      {{{"messages", {"hi"}}}, "rejected `messages[0]`: invalid type: string, expected an object"},
      {Json::object(), "rejected missing field `messages`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto request = decode_chat_completion_request(c.request);
    if (!request) {
      EXPECT_EQ("rejected " + request.error(), c.expected_body);
      continue;
    }
    auto reply = chat_completion(app, *request);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_compact(*reply),
              R"({"content":"结果","model":"served-model","finishReason":"stop",)"
              R"("usage":{"promptTokens":3,"completionTokens":4,"totalTokens":7}})");
    EXPECT_EQ(service.requests().back().body, c.expected_body);
  }
}

// A settings file that fails to parse stops all three commands with the same message before any
// request is made.
TEST_F(AssistCommands, CorruptSettingsStopAllThree) {
  testing::write_text(temp.path() / "com.velmora.inkforge" / "ai-config.json", "{\"model\": 1}");
  const std::string expected =
      "解析 AI 配置失败: `model`: invalid value: number 1, expected a string";
  EXPECT_EQ(run_assist({{"action", "polish"}, {"markdown", "x"}}), "err " + expected);
  EXPECT_EQ(test_ai_connection(app).error(), expected);
  // An empty ChatCompletionRequest still gets the settings error, so that error comes before
  // anything about the request itself.
  EXPECT_EQ(chat_completion(app, ChatCompletionRequest{}).error(), expected);
  EXPECT_EQ(service.requests().size(), 0u);
}

// A 401 with the {"error": {"message"}} shape is reported as the status plus that message only,
// and both commands report it the same way.
TEST_F(AssistCommands, ServiceFailurePassesThroughUnchanged) {
  FakeService failing([](const ReceivedRequest&, Connection& c) {
    c.send(http_reply(401, R"({"error":{"message":"Incorrect API key provided"}})"));
  });
  testing::configure(app, temp.path(), failing.url());
  EXPECT_EQ(run_assist({{"action", "polish"}, {"markdown", "x"}}),
            "err HTTP 401: Incorrect API key provided");
  EXPECT_EQ(test_ai_connection(app).error(), "HTTP 401: Incorrect API key provided");
  auto received = failing.requests();
  // Two requests prove that both commands reached the failing service rather than the fixture's
  // one.
  ASSERT_EQ(received.size(), 2u);
  // The key from the test settings goes out as a Bearer token.
  EXPECT_EQ(received[0].header("Authorization"), "Bearer sk-test-0123456789");
}

}  // namespace
}  // namespace inkforge::ai

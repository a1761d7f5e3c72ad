// The three asynchronous assistant commands and the decoders of their arguments.

#include "ai_commands.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "assist_prompts.hpp"
#include "chat_client.hpp"
#include "json_fields.hpp"

namespace inkforge::ai {
namespace {

// Builds the rejection text for a non-object argument from describe_value, e.g. "invalid type:
// array, expected an object".
Error not_an_object(const Json& value) {
  return Error{"invalid type: " + describe_value(value) + ", expected an object"};
}

// Returns a pointer into `object`, not a copy, and null for an absent key; the pointer holds only
// while `object` is unchanged. Callers treat null as "missing", which is distinct from a JSON null
// value.
const Json* find(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing key fails here with the bare key name; a present key of the wrong type fails inside
// read_string, which gets the key for its message.
Result<std::string> required_text(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr) return Error{"missing field `" + std::string(key) + "`"};
  return read_string(*value, key);
}

// Absent and null both mean "not given"; an empty text is given.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  // An absent key and an explicit JSON null both give an empty optional, so the page may send
  // either to leave a field unset.
  const Json* value = find(object, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  auto text = read_string(*value, key);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(text).value());
}

// Round to the nearest float; beyond the largest float (plus half a step) is an infinity.
float narrow_to_float(double value) {
  // This is exactly halfway between the largest finite float and the next power of two.
  // Round-to-nearest (ties to even) sends that midpoint and anything above it to infinity. A
  // static_cast of a double outside float's range is undefined, so these cases are settled before
  // the cast. E.g. 1e39 becomes infinity, while 3.4e38 stays finite.
  constexpr double overflow = 0x1.ffffffp127;
  if (value >= overflow) return std::numeric_limits<float>::infinity();
  if (value <= -overflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// A missing usage becomes a JSON null, so every reply built with this carries a "usage" key.
Json usage_or_null(const std::optional<TokenUsage>& usage) {
  return usage ? to_json(*usage) : Json(nullptr);
}

}  // namespace

Json to_json(const TokenUsage& usage) {
  Json out = Json::object();
  out["promptTokens"] = usage.prompt_tokens;
  out["completionTokens"] = usage.completion_tokens;
  out["totalTokens"] = usage.total_tokens;
  return out;
}

Json to_json(const ChatCompletionResult& result) {
  Json out = Json::object();
  out["content"] = result.content;
  out["model"] = result.model;
  // A missing finish reason is written as null instead of being left out, so the reply's keys stay
  // fixed.
  out["finishReason"] = result.finish_reason ? Json(*result.finish_reason) : Json(nullptr);
  out["usage"] = usage_or_null(result.usage);
  return out;
}

// Fields are decoded in a fixed order and the first failure is returned: "action", then
// "markdown", then the optional texts in table order.
Result<AiAssistRequest> decode_ai_assist_request(const Json& value) {
  if (!value.is_object()) return not_an_object(value);
  AiAssistRequest request;
  IKF_ASSIGN_OR_RETURN(request.action, required_text(value, "action"));
  IKF_ASSIGN_OR_RETURN(request.markdown, required_text(value, "markdown"));
  // Pairs each JSON key with a pointer to the member it fills, so one loop can decode all four
  // optional texts through optional_text.
  struct Optional {
    const char* key;
    std::optional<std::string> AiAssistRequest::*member;
  };
  constexpr Optional optionals[] = {{"selection", &AiAssistRequest::selection},
                                    {"instruction", &AiAssistRequest::instruction},
                                    {"noteTitle", &AiAssistRequest::note_title},
                                    {"targetLanguage", &AiAssistRequest::target_language}};
  for (const Optional& field : optionals) {
    IKF_ASSIGN_OR_RETURN(request.*field.member, optional_text(value, field.key));
  }
  return request;
}

Result<ChatCompletionRequest> decode_chat_completion_request(const Json& value) {
  if (!value.is_object()) return not_an_object(value);
  ChatCompletionRequest request;
  const Json* messages = find(value, "messages");
  if (messages == nullptr) return Error{"missing field `messages`"};
  // Unlike the optional fields, "messages" must be present and must be an array; an empty array is
  // accepted and gives a request with no messages.
  if (!messages->is_array()) {
    return field_error("messages",
                       "invalid type: " + describe_value(*messages) + ", expected an array");
  }
  for (std::size_t i = 0; i < messages->size(); ++i) {
    const Json& item = (*messages)[i];
    // The indexed path, such as "messages[2]", prefixes every error about this element, e.g.
    // "missing field `messages[2].role`".
    std::string where = "messages[" + std::to_string(i) + "]";
    if (!item.is_object()) {
      return field_error(where, "invalid type: " + describe_value(item) + ", expected an object");
    }
    ChatMessage message;
    // "role" is checked before "content"; both must be strings, and any other key in the message
    // object is ignored.
    for (auto [key, member] :
         {std::pair{"role", &ChatMessage::role}, std::pair{"content", &ChatMessage::content}}) {
      const Json* text = find(item, key);
      if (text == nullptr) return Error{"missing field `" + where + "." + key + "`"};
      IKF_ASSIGN_OR_RETURN(message.*member, read_string(*text, where + "." + key));
    }
    request.messages.push_back(std::move(message));
  }
  IKF_ASSIGN_OR_RETURN(request.model, optional_text(value, "model"));
  // An absent or null temperature leaves it unset; any JSON number, whole or fractional, is
  // accepted and then narrowed.
  if (const Json* t = find(value, "temperature"); t != nullptr && !t->is_null()) {
    if (!t->is_number()) {
      return field_error("temperature",
                         "invalid type: " + describe_value(*t) + ", expected a number");
    }
    request.temperature = narrow_to_float(t->get<double>());
  }
  if (const Json* m = find(value, "maxTokens"); m != nullptr && !m->is_null()) {
    // read_u32 decides the allowed range; a value it rejects ends decoding with its error.
    auto tokens = read_u32(*m, "maxTokens");
    if (!tokens) return std::move(tokens).take_error();
    request.max_tokens = *tokens;
  }
  return request;
}

// Builds a two-message conversation from the request, system prompt first and user message second.
// The reply echoes the action and leaves out the finish reason.
CommandResult ai_assist(AppHandle& app, const AiAssistRequest& request) {
  auto settings = read_ai_config(app);
  if (!settings) return std::move(settings).take_error();
  ChatCompletionRequest chat;
  chat.messages.push_back({"system", build_assist_system_prompt(request)});
  chat.messages.push_back({"user", build_assist_user_message(request)});
  auto result = send_chat_completion(*settings, chat);
  if (!result) return std::move(result).take_error();
  Json out = Json::object();
  out["action"] = request.action;
  out["content"] = result->content;
  out["model"] = result->model;
  out["usage"] = usage_or_null(result->usage);
  return out;
}

CommandResult test_ai_connection(AppHandle& app) {
  auto settings = read_ai_config(app);
  if (!settings) return std::move(settings).take_error();
  // Readiness is checked before the clock starts, so unready settings are reported without any
  // request being sent.
  if (auto ready = validate_ai_config(*settings); !ready) return std::move(ready).take_error();
  // steady_clock is monotonic, so wall-clock changes do not affect the latency; the timing covers
  // only the request, not the reading of the settings.
  auto started = std::chrono::steady_clock::now();
  ChatCompletionRequest chat;
  chat.messages.push_back({"user", std::string(CONNECTION_TEST_MESSAGE)});
  chat.max_tokens = CONNECTION_TEST_MAX_TOKENS;
  auto result = send_chat_completion(*settings, chat);
  if (!result) return std::move(result).take_error();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  Json out = Json::object();
  out["ok"] = true;
  out["model"] = result->model;
  // duration_cast truncates to whole milliseconds; e.g. a 1.9 ms round trip reports 1.
  out["latencyMs"] = static_cast<std::uint64_t>(elapsed.count());
  out["message"] = result->content;
  return out;
}

// Sends the request as the page decoded it, with its own messages, model, temperature and token
// limit, and returns the whole result, finish reason included.
CommandResult chat_completion(AppHandle& app, const ChatCompletionRequest& request) {
  auto settings = read_ai_config(app);
  if (!settings) return std::move(settings).take_error();
  auto result = send_chat_completion(*settings, request);
  if (!result) return std::move(result).take_error();
  return to_json(*result);
}

}  // namespace inkforge::ai

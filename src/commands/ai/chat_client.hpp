#pragma once

// The one place that talks to the assistant service: an OpenAI-compatible chat-completions
// endpoint, one POST per call, on libcurl.

#include <cstddef>
#include <string>
#include <string_view>

#include "ai_commands.hpp"

namespace inkforge::ai {

inline constexpr float DEFAULT_CHAT_TEMPERATURE = 0.7f;
inline constexpr float KIMI_K2_TEMPERATURE = 0.6f;
// A reply body beyond this is refused instead of being held in memory.
inline constexpr std::size_t MAX_REPLY_BODY_BYTES = std::size_t{32} << 20;
// A request body beyond this is not sent: no model reads that much at once, and a whole
// spreadsheet would otherwise go out as megabytes of text.
inline constexpr std::size_t MAX_REQUEST_BODY_BYTES = std::size_t{2} << 20;
// How much of a reply body an error text quotes, in characters.
inline constexpr std::size_t MAX_QUOTED_CHARS = 2000;

// Base URL trimmed, trailing "/" removed, then "/chat/completions".
std::string chat_completions_url(std::string_view base_url);
bool is_kimi_k2_model(std::string_view model);

// The wire body: compact, keys in byte order, "max_tokens" always present.
std::string build_chat_request_body(const ChatCompletionRequest& request, std::string_view model,
                                    float temperature, bool kimi);

// Steps after the exchange: the status and the whole body (already valid UTF-8) become the
// result or one error text.
// The API key, when given, is hidden in what the error texts quote.
Result<ChatCompletionResult> interpret_chat_reply(long status, const std::string& body,
                                                  const std::string& sent_model,
                                                  std::string_view api_key = {});

// The refusal of a request whose body has `body_bytes` bytes.
std::string request_too_large_text(std::size_t body_bytes);

// Validates the settings, sends one request and reads the whole reply. No error text it gives
// holds the API key: a service that echoes it gets its hint form instead.
Result<ChatCompletionResult> send_chat_completion(const AiConfig& settings,
                                                  const ChatCompletionRequest& request);

}  // namespace inkforge::ai

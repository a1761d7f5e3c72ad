#pragma once

// The assistant's settings and its chat-completion commands. No GUI code in this folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::ai {

// ---- Settings ---------------------------------------------------------------------------

inline constexpr std::uint64_t DEFAULT_AI_TIMEOUT_MS = 60000;
// Nothing shorter is stored, and no request waits less.
inline constexpr std::uint64_t MIN_AI_TIMEOUT_MS = 5000;

std::string default_ai_base_url();
std::string default_ai_model();

// Field order is the key order of "ai-config.json". The member defaults are the defaults of
// a missing file or key.
struct AiConfig {
  bool enabled = false;
  std::string provider = "openai";
  std::string base_url = default_ai_base_url();
  std::string api_key;
  std::string model = default_ai_model();
  std::uint64_t timeout_ms = DEFAULT_AI_TIMEOUT_MS;
};

AiConfig default_ai_config();

// What the page may see of the settings: never the key itself.
struct AiConfigView {
  bool enabled = false;
  std::string provider;
  std::string base_url;
  std::string model;
  std::uint64_t timeout_ms = 0;
  bool has_api_key = false;
  std::optional<std::string> api_key_hint;
};

AiConfigView make_ai_config_view(const AiConfig& config);
// "sk-a…wxyz": the key's first and last four characters; none for a key under 16 characters.
std::optional<std::string> api_key_hint(std::string_view key);
// Every form of the (trimmed) key a service could echo in its error text, which the page shows
// and may keep, replaced by its hint, or by "…" when it has none: as it is, in any letter case,
// percent-, JSON- or HTML-escaped, full-width, with line breaks, blanks, NUL or invisible
// characters inside, base64 or hex encoded, and any run of ten or more of its characters in
// a row (a key cut short).
std::string hide_api_key(std::string text, std::string_view key);
Json to_json(const AiConfigView& view);

// "ai-config.json" in the configuration folder, which is created when missing.
Result<std::filesystem::path> ai_config_path(AppHandle& app);
// The settings as every assistant command reads them: file, then the key from the secret store.
Result<AiConfig> read_ai_config(AppHandle& app);
// Key into the secret store (or removed when empty), then the file with an empty "apiKey".
Result<void> store_ai_config(AppHandle& app, const AiConfig& config);
// The readiness check run before anything is sent.
Result<void> validate_ai_config(const AiConfig& config);
// The pretty-printed file text, "apiKey" always empty.
std::string serialize_ai_config(const AiConfig& config);

// ---- Requests and replies ----------------------------------------------------------------

struct AiAssistRequest {
  std::string action;
  std::string markdown;
  std::optional<std::string> selection;
  std::optional<std::string> instruction;
  std::optional<std::string> note_title;
  std::optional<std::string> target_language;
};

struct ChatMessage {
  std::string role;
  std::string content;
};

struct ChatCompletionRequest {
  std::vector<ChatMessage> messages;
  std::optional<std::string> model;
  // Any JSON number, narrowed to 32 bits (out of range becomes an infinity).
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
};

struct TokenUsage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t total_tokens = 0;
};

struct ChatCompletionResult {
  std::string content;
  std::string model;
  std::optional<std::string> finish_reason;
  std::optional<TokenUsage> usage;
};

Json to_json(const TokenUsage& usage);
Json to_json(const ChatCompletionResult& result);

// Decoders of the record arguments; the failure text is the reason of the argument rejection.
// decode_ai_config also decodes the file.
Result<AiConfig> decode_ai_config(const Json& value);
Result<AiAssistRequest> decode_ai_assist_request(const Json& value);
Result<ChatCompletionRequest> decode_chat_completion_request(const Json& value);

// ---- Commands -----------------------------------------------------------------------------

// Synchronous, on the main thread.
CommandResult load_ai_config(AppHandle& app);
CommandResult save_ai_config(AppHandle& app, const AiConfig& config);
CommandResult clear_ai_api_key(AppHandle& app);

// Run inside detached tasks on the worker pool; they block on the network.
CommandResult ai_assist(AppHandle& app, const AiAssistRequest& request);
CommandResult test_ai_connection(AppHandle& app);
CommandResult chat_completion(AppHandle& app, const ChatCompletionRequest& request);

// Global set-up of the HTTP client. Call once, first thing in main, before any thread starts.
// Returns false when the client library could not be set up; requests then fail with the
// client-creation message.
bool init_http_client();

}  // namespace inkforge::ai

namespace inkforge {
// The platform's protected per-user secret store holding the assistant's key: the Secret
// Service over D-Bus. There is no fallback: without a reachable service every call fails.
std::unique_ptr<SecretStore> make_secret_store();
}  // namespace inkforge

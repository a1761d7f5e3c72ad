#pragma once

// The assistant's settings and its chat-completion commands. No GUI code in this folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::ai {

struct AiConfig {
  bool enabled = false;
  std::string provider;
  std::string base_url;
  std::string api_key;
  std::string model;
  std::uint64_t timeout_ms = 0;
};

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
  std::optional<double> temperature;
  std::optional<std::uint32_t> max_tokens;
};

Result<AiConfig> decode_ai_config(const Json& value);
Result<AiAssistRequest> decode_ai_assist_request(const Json& value);
Result<ChatCompletionRequest> decode_chat_completion_request(const Json& value);

// Synchronous, on the main thread.
CommandResult load_ai_config(AppHandle& app);
CommandResult save_ai_config(AppHandle& app, const AiConfig& config);
CommandResult clear_ai_api_key(AppHandle& app);

// Run inside detached tasks on the worker pool; they block on the network.
CommandResult ai_assist(AppHandle& app, const AiAssistRequest& request);
CommandResult test_ai_connection(AppHandle& app);
CommandResult chat_completion(AppHandle& app, const ChatCompletionRequest& request);

}  // namespace inkforge::ai

namespace inkforge {
// The platform's protected per-user secret store holding the assistant's key.
std::unique_ptr<SecretStore> make_secret_store();
}  // namespace inkforge

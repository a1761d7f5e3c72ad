/*
 * Provides the assistant entry points as functions that do nothing useful. The three decoders
 * accept any JSON and return default-built values. Every command returns the not_available error
 * named after itself. make_secret_store hands out a store whose read, write and remove all fail
 * with one fixed message.
 */
#include "ai_commands.hpp"
#include "lib/not_available.hpp"

namespace inkforge::ai {

// Decoding never fails here, so a malformed request reaches the command and is answered with
// not_available rather than an argument error.
Result<AiConfig> decode_ai_config(const Json&) { return AiConfig{}; }
Result<AiAssistRequest> decode_ai_assist_request(const Json&) { return AiAssistRequest{}; }
Result<ChatCompletionRequest> decode_chat_completion_request(const Json&) {
  return ChatCompletionRequest{};
}

CommandResult load_ai_config(AppHandle&) { return not_available("load_ai_config"); }
CommandResult save_ai_config(AppHandle&, const AiConfig&) { return not_available("save_ai_config"); }
CommandResult clear_ai_api_key(AppHandle&) { return not_available("clear_ai_api_key"); }
CommandResult ai_assist(AppHandle&, const AiAssistRequest&) { return not_available("ai_assist"); }
CommandResult test_ai_connection(AppHandle&) { return not_available("test_ai_connection"); }
CommandResult chat_completion(AppHandle&, const ChatCompletionRequest&) {
  return not_available("chat_completion");
}

}  // namespace inkforge::ai

namespace inkforge {
namespace {
class UnavailableSecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override { return Error{"no secret store"}; }
  Result<void> write(std::string_view) override { return Error{"no secret store"}; }
  Result<void> remove() override { return Error{"no secret store"}; }
};
}  // namespace
std::unique_ptr<SecretStore> make_secret_store() {
  return std::make_unique<UnavailableSecretStore>();
}
}  // namespace inkforge

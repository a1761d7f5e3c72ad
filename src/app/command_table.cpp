#include <array>
#include <cstdio>
#include <exception>

#include "commands/ai/ai_commands.hpp"
#include "commands/documents/document_commands.hpp"
#include "commands/vault/vault_commands.hpp"
#include "dispatch.hpp"
#include "lib/args.hpp"
#include "lib/async_runtime.hpp"

namespace inkforge {
namespace {

using Body = CommandResult (*)(ArgReader&, CommandContext&);

struct Command {
  CommandInfo info;
  Body body;
};

// Reads a record argument and decodes it with its own decoder; a failure rejects the call.
template <class T, class Decode>
T read_record(ArgReader& args, std::string_view key, Decode decode) {
  Json raw = args.record(key);
  if (args.failed()) return T{};
  auto decoded = decode(raw);
  if (!decoded) {
    args.reject(key, decoded.error());
    return T{};
  }
  return std::move(decoded).value();
}

#define IKF_CHECK_ARGS(args) \
  if ((args).failed()) return (args).rejection()

// One row per command, in the order of the command list. Each row reads its arguments in
// the listed order and hands them to the body; the first bad argument stops the row.
const auto kCommands = std::to_array<Command>({
    {{"read_file", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto path = a.string("path");
       IKF_CHECK_ARGS(a);
       return documents::read_file(path);
     }},
    {{"read_binary_file", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto path = a.string("path");
       IKF_CHECK_ARGS(a);
       return documents::read_binary_file(path);
     }},
    {{"write_file", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto path = a.string("path");
       auto content = a.string("content");
       auto vault = a.optional_string("vaultPath");
       IKF_CHECK_ARGS(a);
       return documents::write_file(c.app.known_folders(), path, content, vault);
     }},
    {{"load_config", CommandMode::Sync},
     [](ArgReader&, CommandContext& c) -> CommandResult { return vault::load_config(c.app); }},
    {{"save_config", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto config = read_record<vault::AppConfig>(a, "config", vault::decode_app_config);
       IKF_CHECK_ARGS(a);
       return vault::save_config(c.app, config);
     }},
    {{"list_vault_files", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       IKF_CHECK_ARGS(a);
       return vault::list_vault_files(vault_path);
     }},
    {{"create_note", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto relative = a.string("relativePath");
       IKF_CHECK_ARGS(a);
       return vault::create_note(c.app.known_folders(), vault_path, relative);
     }},
    {{"create_folder", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto relative = a.string("relativePath");
       IKF_CHECK_ARGS(a);
       return vault::create_folder(vault_path, relative);
     }},
    {{"delete_note", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto file = a.string("filePath");
       IKF_CHECK_ARGS(a);
       return vault::delete_note(c.app.known_folders(), vault_path, file);
     }},
    {{"move_note", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto file = a.string("filePath");
       auto target = a.string("targetFolderRelative");
       IKF_CHECK_ARGS(a);
       return vault::move_note(c.app.known_folders(), vault_path, file, target);
     }},
    {{"move_folder", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto folder = a.string("folderRelative");
       auto target = a.string("targetParentRelative");
       IKF_CHECK_ARGS(a);
       return vault::move_folder(c.app.known_folders(), vault_path, folder, target);
     }},
    {{"rename_note", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto file = a.string("filePath");
       auto name = a.string("newName");
       IKF_CHECK_ARGS(a);
       return vault::rename_note(c.app.known_folders(), vault_path, file, name);
     }},
    {{"load_vault_order", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       IKF_CHECK_ARGS(a);
       return vault::load_vault_order(vault_path);
     }},
    {{"save_vault_order", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto order = read_record<vault::VaultOrderMap>(a, "order", vault::decode_vault_order_map);
       IKF_CHECK_ARGS(a);
       return vault::save_vault_order(vault_path, order);
     }},
    {{"ensure_inbox", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       IKF_CHECK_ARGS(a);
       return vault::ensure_inbox(c.app.known_folders(), vault_path);
     }},
    {{"resolve_vault_path", CommandMode::Sync},
     [](ArgReader& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       IKF_CHECK_ARGS(a);
       return vault::resolve_vault_path(vault_path);
     }},
    {{"import_external_markdown", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string("vaultPath");
       auto source = a.string("sourcePath");
       IKF_CHECK_ARGS(a);
       return vault::import_external_markdown(c.app.known_folders(), vault_path, source);
     }},
    {{"ensure_default_vault", CommandMode::Sync},
     [](ArgReader&, CommandContext& c) -> CommandResult {
       return vault::ensure_default_vault(c.app);
     }},
    {{"exit_app", CommandMode::Sync},
     [](ArgReader&, CommandContext& c) -> CommandResult {
       c.app.request_exit(0);
       return Json(nullptr);
     }},
    {{"load_ai_config", CommandMode::Sync},
     [](ArgReader&, CommandContext& c) -> CommandResult { return ai::load_ai_config(c.app); }},
    {{"save_ai_config", CommandMode::Sync},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto config = read_record<ai::AiConfig>(a, "config", ai::decode_ai_config);
       IKF_CHECK_ARGS(a);
       return ai::save_ai_config(c.app, config);
     }},
    {{"clear_ai_api_key", CommandMode::Sync},
     [](ArgReader&, CommandContext& c) -> CommandResult { return ai::clear_ai_api_key(c.app); }},
    {{"take_opened_files", CommandMode::Sync},
     [](ArgReader&, CommandContext& c) -> CommandResult {
       return take_opened_files(c.opened_files);
     }},
    {{"ai_assist", CommandMode::Async},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto request = read_record<ai::AiAssistRequest>(a, "request", ai::decode_ai_assist_request);
       IKF_CHECK_ARGS(a);
       return ai::ai_assist(c.app, request);
     }},
    {{"test_ai_connection", CommandMode::Async},
     [](ArgReader&, CommandContext& c) -> CommandResult { return ai::test_ai_connection(c.app); }},
    {{"chat_completion", CommandMode::Async},
     [](ArgReader& a, CommandContext& c) -> CommandResult {
       auto request =
           read_record<ai::ChatCompletionRequest>(a, "request", ai::decode_chat_completion_request);
       IKF_CHECK_ARGS(a);
       return ai::chat_completion(c.app, request);
     }},
});

#undef IKF_CHECK_ARGS

const auto kInfos = [] {
  std::array<CommandInfo, std::tuple_size_v<decltype(kCommands)>> infos{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) infos[i] = kCommands[i].info;
  return infos;
}();

// Runs one row and sends its one reply. A body that throws is a rejection, never a silent
// success.
void run_and_reply(const Command& command, CommandRequest& request, CommandContext& context) {
  CommandResult result = Json(nullptr);
  try {
    ArgReader args(request);
    result = command.body(args, context);
  } catch (const std::exception& e) {
    result = Error{std::string(command.info.name) + ": " + e.what()};
  } catch (...) {
    result = Error{std::string(command.info.name) + ": unknown failure"};
  }
  if (request.responder) request.responder(std::move(result));
}

}  // namespace

std::span<const CommandInfo> command_list() { return kInfos; }

bool dispatch_command(CommandRequest request, CommandContext& context) {
  for (const Command& command : kCommands) {
    if (command.info.name != request.command_name) continue;
    if (command.info.mode == CommandMode::Sync) {
      run_and_reply(command, request, context);
    } else {
      spawn_detached([&command, &context, request = std::move(request)]() mutable {
        run_and_reply(command, request, context);
      });
    }
    return true;
  }
  return false;
}

void handle_invoke(CommandRequest request, CommandContext& context) {
  Responder responder = request.responder;
  std::string name = request.command_name;
  if (!dispatch_command(std::move(request), context) && responder) {
    responder(Error{unknown_command_message(name)});
  }
}

}  // namespace inkforge

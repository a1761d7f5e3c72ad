#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/note_watch.hpp"
#include "app/opened_files.hpp"
#include "app/vault_watch.hpp"
#include "lib/args.hpp"
#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge {

// What the command bodies run against: the application and the registered state. Both live
// for the whole process.
struct CommandContext {
  AppHandle& app;
  OpenedFilesState& opened_files;
  // The shell's monitor of the open note; none where a shell has no monitor.
  NoteWatcher* note_watcher = nullptr;
  // The shell's monitor of the vault's folders; none where a shell has no monitor.
  VaultWatcher* vault_watcher = nullptr;
};

enum class CommandMode { Sync, Async };

struct CommandInfo {
  std::string_view name;
  CommandMode mode;
  std::span<const ArgSpec> args;  // as the row declares them, in reading order
};

// The commands in table order.
std::span<const CommandInfo> command_list();

// What the named row really reads, in order: the row runs against a reader that only notes
// each read and refuses it, so its command never runs. A row that declares no arguments takes
// no reader and is not run. Fails for an unknown name, and when the row got past its argument
// check.
Result<std::vector<ArgSpec>> traced_reads(std::string_view name, CommandContext& context);

// Runs the named command and replies through the request's responder: synchronous commands
// before returning, asynchronous ones later from a worker. Returns false, without replying,
// when the name is not one of the commands; `handle_invoke` answers that case.
bool dispatch_command(CommandRequest request, CommandContext& context);

// The shell's entry point: dispatches, and rejects an unknown name with a message naming it,
// so every request gets exactly one reply.
void handle_invoke(CommandRequest request, CommandContext& context);

}  // namespace inkforge

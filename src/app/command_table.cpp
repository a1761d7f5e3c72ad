/*
 * Maps each command name to a row that declares its arguments and runs its body, and dispatches
 * requests through that table. A request is matched by exact name in kCommands. run_and_reply
 * wraps the row's reads in a RowArgs, which hands each read the next declared key and rejects any
 * read out of step. It then sends one reply through the request's responder, turning any exception
 * into an error. Async rows take the same path on a detached task, kInfos exposes the
 * declarations, and traced_reads runs a row against a describing reader to compare its real reads
 * with them.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/ai/ai_commands.hpp"
#include "commands/documents/document_commands.hpp"
#include "commands/documents/moved_note.hpp"
#include "commands/documents/recovery.hpp"
#include "commands/vault/vault_commands.hpp"
#include "dispatch.hpp"
#include "lib/args.hpp"
#include "lib/async_runtime.hpp"

namespace inkforge {
namespace {

// Declared ahead so that Body can name it; a row with arguments gets a RowArgs, never the raw
// ArgReader.
class RowArgs;
using Body = CommandResult (*)(RowArgs&, CommandContext&);
// A row without arguments takes no reader, so it cannot read one it does not declare.
using PlainBody = CommandResult (*)(CommandContext&);

// A row's declared arguments, in reading order.
class ArgList {
 public:
  // Copies up to four specs into fixed storage so a row can be built in a constant expression.
  // Because kCommands is constexpr, the throw on a fifth spec cannot be evaluated and stops the
  // build. save_note, save_note_copy and find_moved_note already fill all four slots.
  constexpr ArgList(std::initializer_list<ArgSpec> specs) {
    if (specs.size() > items_.size()) throw "a row declares more arguments than ArgList holds";
    for (const ArgSpec& spec : specs) items_[count_++] = spec;
  }
  // Only the first count_ slots are viewed; the rest stay default. The span points into this
  // object, so it is valid as long as the row is, which for kCommands is the whole program.
  constexpr std::span<const ArgSpec> view() const { return {items_.data(), count_}; }

 private:
  std::array<ArgSpec, 4> items_{};
  std::size_t count_ = 0;
};

// One table row: either a body with a non-empty ArgList, or a plain function with none. The
// static_assert below enforces that pairing, and run_body picks the path by which pointer is set.
struct Command {
  constexpr Command(std::string_view name, CommandMode mode, ArgList args, Body body)
      : name(name), mode(mode), args(args), body(body) {}
  // A plain row gets an empty ArgList and leaves body null, which is what run_body and
  // traced_reads test for.
  constexpr Command(std::string_view name, CommandMode mode, PlainBody plain)
      : name(name), mode(mode), args({}), plain(plain) {}

  std::string_view name;
  CommandMode mode;
  ArgList args;
  Body body = nullptr;
  PlainBody plain = nullptr;
};

using enum ArgType;
using enum CommandMode;

// Reads a record argument and decodes it with its own decoder; a failure rejects the call.
template <class T, class Decode>
T read_record(ArgReader& args, std::string_view key, Decode decode) {
  // If the reader has already failed, on this key or an earlier one, the raw value is not decoded
  // and a default T comes back; the body must not use it before IKF_CHECK_ARGS.
  Json raw = args.record(key);
  if (args.failed()) return T{};
  auto decoded = decode(raw);
  if (!decoded) {
    // The decoder's error becomes the call's rejection under this key, so a record that is present
    // but malformed stops the row just as a missing one does.
    args.reject(key, decoded.error());
    return T{};
  }
  // Moves the decoded value out of the decoder's result instead of copying it.
  return std::move(decoded).value();
}

// A row's arguments, read in the order the row declares them: each key is written once, in
// the declaration. A read the row does not declare there (one too many, or of another type)
// rejects the call, and the check of the rows (dispatch_test) names it.
class RowArgs {
 public:
  // Holds the reader by reference, so a RowArgs must not outlive the reader that run_body or
  // traced_reads builds for it.
  RowArgs(ArgReader& reader, std::span<const ArgSpec> declared)
      : reader_(reader), declared_(declared) {}

  // Each accessor asks next for its key, passing the type it reads, so using the wrong accessor
  // for a slot is caught the same way as reading a slot that does not exist.
  std::string string() { return reader_.string(next(String)); }
  std::string_view string_view() { return reader_.string_view(next(String)); }
  std::optional<std::string> optional_string() {
    return reader_.optional_string(next(OptionalString));
  }
  std::optional<std::uint64_t> optional_count() {
    return reader_.optional_count(next(OptionalCount));
  }
  // T is the record's type. Decode turns the raw JSON into a result that tests false on failure
  // and carries error() and value().
  template <class T, class Decode>
  T record(Decode decode) {
    return read_record<T>(reader_, next(Record), decode);
  }

  // IKF_CHECK_ARGS uses these two after all of a row's reads, so one check covers every argument
  // of the row.
  bool failed() const { return reader_.failed(); }
  Error rejection() const { return reader_.rejection(); }

 private:
  static constexpr std::string_view kUndeclared = "";

  // The index moves on even after a mismatch, so once one read is out of step, every later one is
  // too. Example: read_file declares path:String and maxBytes:OptionalCount. string() gets "path"
  // at 0, optional_count() gets "maxBytes" at 1, and a third read at 2 lies past the declaration
  // and rejects.
  std::string_view next(ArgType type) {
    std::size_t at = index_++;
    if (at < declared_.size() && declared_[at].type == type) return declared_[at].key;
    // The reader is rejected before it is asked for kUndeclared, so the body still gets a value to
    // carry until IKF_CHECK_ARGS returns the rejection.
    reader_.reject(kUndeclared, "read but not declared by its row");
    return kUndeclared;
  }

  ArgReader& reader_;
  std::span<const ArgSpec> declared_;
  std::size_t index_ = 0;
};

// Returns the reader's rejection from the body if any read failed. It expands to a bare if, so it
// is used only as a whole statement, placed after the row's last read and before its command is
// called.
#define IKF_CHECK_ARGS(args) \
  if ((args).failed()) return (args).rejection()

// One row per command, in the order of the command list: its name, its mode, the arguments it
// reads (key and type, in reading order) and its body. The body reads the declared arguments,
// each by its type, in that order (dispatch_test checks it) and hands them on; the first bad
// argument stops the row.
constexpr auto kCommands = std::to_array<Command>({
    {"read_file", Sync, {{"path", String}, {"maxBytes", OptionalCount}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       // Every read comes before the check and follows the declared order, so the command is
       // reached only when all reads succeeded; each row below keeps this pattern.
       auto path = a.string();
       auto max_bytes = a.optional_count();
       IKF_CHECK_ARGS(a);
       return documents::read_file(path, max_bytes);
     }},
    {"read_binary_file", Sync, {{"path", String}, {"maxBytes", OptionalCount}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       auto path = a.string();
       auto max_bytes = a.optional_count();
       IKF_CHECK_ARGS(a);
       return documents::read_binary_file(path, max_bytes);
     }},
    {"write_file", Sync, {{"path", String}, {"content", String}, {"vaultPath", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       // The content is read as a view, not a copy, as it also is in save_note, save_note_copy and
       // save_recovery_copy.
       auto content = a.string_view();
       auto vault = a.optional_string();
       IKF_CHECK_ARGS(a);
       return documents::write_file(c.app.known_folders(), path, content, vault);
     }},
    {"load_config", Sync,
     [](CommandContext& c) -> CommandResult { return vault::load_config(c.app); }},
    {"save_config", Sync, {{"config", Record}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       // The record's decoder is passed along with its type, so a bad config is rejected with
       // vault::decode_app_config's own error under the key "config".
       auto config = a.record<vault::AppConfig>(vault::decode_app_config);
       IKF_CHECK_ARGS(a);
       return vault::save_config(c.app, config);
     }},
    {"list_vault_files", Sync, {{"vaultPath", String}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string();
       IKF_CHECK_ARGS(a);
       return vault::list_vault_files(vault_path);
     }},
    {"create_note", Sync, {{"vaultPath", String}, {"relativePath", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       auto relative = a.string();
       IKF_CHECK_ARGS(a);
       return vault::create_note(c.app.known_folders(), vault_path, relative);
     }},
    {"create_folder", Sync, {{"vaultPath", String}, {"relativePath", String}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string();
       auto relative = a.string();
       IKF_CHECK_ARGS(a);
       return vault::create_folder(vault_path, relative);
     }},
    {"delete_note", Sync, {{"vaultPath", String}, {"filePath", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       auto file = a.string();
       IKF_CHECK_ARGS(a);
       return vault::delete_note(c.app.known_folders(), vault_path, file);
     }},
    {"move_note", Sync,
     {{"vaultPath", String}, {"filePath", String}, {"targetFolderRelative", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       auto file = a.string();
       auto target = a.string();
       IKF_CHECK_ARGS(a);
       return vault::move_note(c.app.known_folders(), vault_path, file, target);
     }},
    {"move_folder", Sync,
     {{"vaultPath", String}, {"folderRelative", String}, {"targetParentRelative", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       auto folder = a.string();
       auto target = a.string();
       IKF_CHECK_ARGS(a);
       return vault::move_folder(c.app.known_folders(), vault_path, folder, target);
     }},
    {"rename_note", Sync, {{"vaultPath", String}, {"filePath", String}, {"newName", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       auto file = a.string();
       auto name = a.string();
       IKF_CHECK_ARGS(a);
       return vault::rename_note(c.app.known_folders(), vault_path, file, name);
     }},
    {"load_vault_order", Sync, {{"vaultPath", String}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string();
       IKF_CHECK_ARGS(a);
       return vault::load_vault_order(vault_path);
     }},
    {"save_vault_order", Sync, {{"vaultPath", String}, {"order", Record}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string();
       // The order record is decoded by vault::decode_vault_order_map; a failure there rejects the
       // call before save_vault_order runs.
       auto order = a.record<vault::VaultOrderMap>(vault::decode_vault_order_map);
       IKF_CHECK_ARGS(a);
       return vault::save_vault_order(vault_path, order);
     }},
    {"ensure_inbox", Sync, {{"vaultPath", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       IKF_CHECK_ARGS(a);
       return vault::ensure_inbox(c.app.known_folders(), vault_path);
     }},
    {"resolve_vault_path", Sync, {{"vaultPath", String}},
     [](RowArgs& a, CommandContext&) -> CommandResult {
       auto vault_path = a.string();
       IKF_CHECK_ARGS(a);
       return vault::resolve_vault_path(vault_path);
     }},
    {"import_external_markdown", Sync, {{"vaultPath", String}, {"sourcePath", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault_path = a.string();
       auto source = a.string();
       IKF_CHECK_ARGS(a);
       return vault::import_external_markdown(c.app.known_folders(), vault_path, source);
     }},
    {"ensure_default_vault", Sync,
     [](CommandContext& c) -> CommandResult {
       return vault::ensure_default_vault(c.app);
     }},
    {"exit_app", Sync,
     [](CommandContext& c) -> CommandResult {
       // Only asks the app to exit with code 0; the row still replies, with null.
       c.app.request_exit(0);
       return Json(nullptr);
     }},
    {"load_ai_config", Sync,
     [](CommandContext& c) -> CommandResult { return ai::load_ai_config(c.app); }},
    {"save_ai_config", Sync, {{"config", Record}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto config = a.record<ai::AiConfig>(ai::decode_ai_config);
       IKF_CHECK_ARGS(a);
       return ai::save_ai_config(c.app, config);
     }},
    {"clear_ai_api_key", Sync,
     [](CommandContext& c) -> CommandResult { return ai::clear_ai_api_key(c.app); }},
    {"take_opened_files", Sync,
     [](CommandContext& c) -> CommandResult {
       // The paths are taken out of the shared opened-files state, so a second call straight after
       // returns an empty list.
       return take_opened_files(c.opened_files);
     }},
    {"ai_assist", Async, {{"request", Record}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       // Async rows read and check their arguments on the worker task, so a bad request is
       // rejected from there, after dispatch_command has already returned.
       auto request = a.record<ai::AiAssistRequest>(ai::decode_ai_assist_request);
       IKF_CHECK_ARGS(a);
       return ai::ai_assist(c.app, request);
     }},
    {"test_ai_connection", Async,
     [](CommandContext& c) -> CommandResult { return ai::test_ai_connection(c.app); }},
    {"chat_completion", Async, {{"request", Record}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto request =
           a.record<ai::ChatCompletionRequest>(ai::decode_chat_completion_request);
       IKF_CHECK_ARGS(a);
       return ai::chat_completion(c.app, request);
     }},
    // The open note: its version, a save against it, copies beside it, and its monitor.
    {"read_note", Sync, {{"path", String}, {"vaultPath", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto vault = a.optional_string();
       IKF_CHECK_ARGS(a);
       return documents::read_note(c.app.known_folders(), path, vault);
     }},
    {"check_note", Sync, {{"path", String}, {"vaultPath", OptionalString}, {"version", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto vault = a.optional_string();
       auto version = a.string();
       IKF_CHECK_ARGS(a);
       return documents::check_note(c.app.known_folders(), path, vault, version);
     }},
    {"save_note", Sync,
     {{"path", String}, {"content", String}, {"vaultPath", OptionalString},
      {"version", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto content = a.string_view();
       auto vault = a.optional_string();
       auto version = a.optional_string();
       IKF_CHECK_ARGS(a);
       return documents::save_note(c.app.known_folders(), path, content, vault, version);
     }},
    {"save_note_copy", Sync,
     {{"path", String}, {"content", String}, {"label", String}, {"vaultPath", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto content = a.string_view();
       auto label = a.string();
       auto vault = a.optional_string();
       IKF_CHECK_ARGS(a);
       return documents::save_note_copy(c.app.known_folders(), path, content, label, vault);
     }},
    // Given the version the page holds, the reply says whether the files are still that
    // version once watched: a change made before the monitor was in place is never reported.
    {"watch_note", Sync, {{"path", String}, {"vaultPath", OptionalString}, {"version", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto vault = a.optional_string();
       auto version = a.optional_string();
       IKF_CHECK_ARGS(a);
       // The monitor is registered before the version check. A change made after this point
       // reaches the monitor, and one made before it shows up in the check's reply. Without a
       // watcher, the check still runs.
       if (c.note_watcher) {
         c.note_watcher->watch(path, documents::watched_paths(c.app.known_folders(), path, vault));
       }
       // With no path or no version held by the page there is nothing to compare, so the reply is
       // null after the watch is set up.
       if (path.empty() || !version) return Json(nullptr);
       return documents::check_note(c.app.known_folders(), path, vault, *version);
     }},
    // The open note gone from its place: found again where another program moved it.
    {"find_moved_note", Sync,
     {{"path", String}, {"vaultPath", OptionalString}, {"version", String},
      {"movedTo", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto vault = a.optional_string();
       auto version = a.string();
       auto moved_to = a.optional_string();
       IKF_CHECK_ARGS(a);
       return documents::find_moved_note(c.app.known_folders(), path, vault, version, moved_to);
     }},
    // Text that could not be written where it belongs, kept in the program's own folder.
    {"save_recovery_copy", Sync, {{"path", String}, {"content", String}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto path = a.string();
       auto content = a.string_view();
       IKF_CHECK_ARGS(a);
       return documents::save_recovery_copy(c.app.known_folders(), path, content);
     }},
    {"list_recovery_files", Sync,
     [](CommandContext& c) -> CommandResult {
       return documents::list_recovery_files(c.app.known_folders());
     }},
    // The vault's folders watched for notes and categories other programs add or take away.
    {"watch_vault", Sync, {{"vaultPath", OptionalString}},
     [](RowArgs& a, CommandContext& c) -> CommandResult {
       auto vault = a.optional_string();
       IKF_CHECK_ARGS(a);
       // Without a vault watcher the call only replies null; an absent vaultPath is passed on as
       // an empty string.
       if (c.vault_watcher) c.vault_watcher->watch_vault(vault.value_or(""));
       return Json(nullptr);
     }},
});

#undef IKF_CHECK_ARGS

// Checked at compile time: a body row with no declared arguments, or a plain row with no function,
// fails the build.
static_assert(std::ranges::all_of(kCommands,
                                  [](const Command& c) {
                                    return c.body != nullptr ? !c.args.view().empty()
                                                             : c.plain != nullptr;
                                  }),
              "a row that takes a reader declares its arguments");

// Built once during static initialisation, in table order. Each entry's args span points into
// kCommands, which is static, so no span outlives its row.
const auto kInfos = [] {
  std::array<CommandInfo, std::tuple_size_v<decltype(kCommands)>> infos{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    infos[i] = {kCommands[i].name, kCommands[i].mode, kCommands[i].args.view()};
  }
  return infos;
}();

// Plain rows never see the arguments, so any keys a caller sends them are ignored. Every other row
// reads through a RowArgs bound to its own declaration.
CommandResult run_body(const Command& command, ArgReader& args, CommandContext& context) {
  if (command.body == nullptr) return command.plain(context);
  RowArgs row(args, command.args.view());
  return command.body(row, context);
}

// Runs one row and sends its one reply. A body that throws is a rejection, never a silent
// success.
void run_and_reply(const Command& command, CommandRequest& request, CommandContext& context) {
  // Starts as null so the reply is always defined; each path below replaces it.
  CommandResult result = Json(nullptr);
  try {
    // The reader is built inside the try, so a throw while building it is reported the same way as
    // a throw from the body.
    ArgReader args(request);
    result = run_body(command, args, context);
  } catch (const std::exception& e) {
    // The command name prefixes the message so the caller can tell which command failed.
    result = Error{std::string(command.name) + ": " + e.what()};
  } catch (...) {
    result = Error{std::string(command.name) + ": unknown failure"};
  }
  // With no responder the result is dropped, though the row has still run.
  if (request.responder) request.responder(std::move(result));
}

}  // namespace

std::span<const CommandInfo> command_list() { return kInfos; }

// Uses the same linear search as dispatch_command. The describing reader records each read into
// reads and refuses it, so a well-formed row returns kDescribedOnly at its IKF_CHECK_ARGS and
// never reaches its command.
Result<std::vector<ArgSpec>> traced_reads(std::string_view name, CommandContext& context) {
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    std::vector<ArgSpec> reads;
    // A plain row has nothing to read and is not run, so its trace is empty, matching its empty
    // declaration.
    if (command.body == nullptr) return reads;
    CommandRequest request;
    request.command_name = std::string(name);
    ArgReader describing = ArgReader::describing(request, reads);
    RowArgs row(describing, command.args.view());
    CommandResult result = command.body(row, context);
    // Any other result means the body ran past its check or failed some other way; either case is
    // reported as a failure instead of a trace.
    if (result.ok() || result.error() != ArgReader::kDescribedOnly) {
      return Error{std::string(name) + ": the row went past its argument check"};
    }
    return reads;
  }
  return Error{unknown_command_message(name)};
}

// Names are compared as string_views, byte for byte. The first row whose name matches handles the
// request, and the rows after it are not examined.
bool dispatch_command(CommandRequest request, CommandContext& context) {
  for (const Command& command : kCommands) {
    if (command.name != request.command_name) continue;
    if (command.mode == CommandMode::Sync) {
      run_and_reply(command, request, context);
    } else {
      // The task holds the row and the context by reference: the row lives in the static table,
      // and the context lives for the whole process. The request is moved into the task, and
      // mutable lets run_and_reply take it as non-const.
      spawn_detached([&command, &context, request = std::move(request)]() mutable {
        run_and_reply(command, request, context);
      });
    }
    // For an async row, true comes back before the reply is sent.
    return true;
  }
  return false;
}

void handle_invoke(CommandRequest request, CommandContext& context) {
  // The responder and the name are copied first because the request is moved into dispatch_command
  // and cannot be read afterwards.
  Responder responder = request.responder;
  std::string name = request.command_name;
  // Only the not-found case replies here. In every other case dispatch_command has replied or will
  // reply, so each request gets exactly one reply.
  if (!dispatch_command(std::move(request), context) && responder) {
    responder(Error{unknown_command_message(name)});
  }
}

}  // namespace inkforge

/*
 * Checks the command table through its public entry points: the order and modes of command_list,
 * whether each row's traced reads equal its declaration, exact name matching, which argument a bad
 * call is rejected on, and the behaviour of take_opened_files, watch_note, exit_app and an async
 * command. The fixture builds a CommandContext over a FakeApp and an OpenedFilesState. Each
 * request's responder stores its reply in Captured under the mutex and signals done. A test can
 * therefore read a synchronous reply right after handle_invoke, or wait for one sent from a worker
 * task.
 */
#include "dispatch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "lib/args.hpp"
#include "lib/known_folders.hpp"
#include "note_watch.hpp"

namespace inkforge {
namespace {

// Holds no key: reads give an empty optional, and writes and removes succeed without keeping
// anything.
class FakeSecrets final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override { return std::optional<std::string>{}; }
  Result<void> write(std::string_view) override { return {}; }
  Result<void> remove() override { return {}; }
};

// request_exit only records its code, so a test can see whether exit_app ran without the process
// stopping.
class FakeApp final : public AppHandle {
 public:
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return secrets_; }
  void emit(std::string_view, const Json&) override {}
  void request_exit(int code) override { exit_code = code; }
  std::optional<int> exit_code;

 private:
  FixedKnownFolders folders_{"/nonexistent/config", "/nonexistent/docs"};
  FakeSecrets secrets_;
};

// Shared between the test thread and a responder that may run on a worker. replies and last are
// read and written only under mutex, and done wakes wait_for_reply.
struct Captured {
  std::mutex mutex;
  std::condition_variable done;
  int replies = 0;
  std::optional<CommandResult> last;
};

class DispatchTest : public ::testing::Test {
 protected:
  CommandRequest make(std::string name, Json args) {
    CommandRequest request;
    request.command_name = std::move(name);
    request.arguments = std::move(args);
    // The responder reaches the fixture through this, so an async reply must arrive before the
    // fixture is destroyed; wait_for_reply gives it time to do so.
    request.responder = [this](CommandResult result) {
      std::lock_guard lock(captured.mutex);
      ++captured.replies;
      captured.last = std::move(result);
      captured.done.notify_all();
    };
    return request;
  }
  void wait_for_reply() {
    std::unique_lock lock(captured.mutex);
    // Waits at most ten seconds for any reply. Because this ASSERT sits inside a helper, a timeout
    // fails the test but returns only from the helper.
    ASSERT_TRUE(captured.done.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return captured.replies > 0; }));
  }

  FakeApp app;
  OpenedFilesState state;
  // Both watchers start null; a test that needs one sets it on context.
  CommandContext context{app, state};
  Captured captured;
};

TEST_F(DispatchTest, TableHoldsItsCommandsInOrder) {
  const char* expected[] = {"read_file",
                            "read_binary_file",
                            "write_file",
                            "load_config",
                            "save_config",
                            "list_vault_files",
                            "create_note",
                            "create_folder",
                            "delete_note",
                            "move_note",
                            "move_folder",
                            "rename_note",
                            "load_vault_order",
                            "save_vault_order",
                            "ensure_inbox",
                            "resolve_vault_path",
                            "import_external_markdown",
                            "ensure_default_vault",
                            "exit_app",
                            "load_ai_config",
                            "save_ai_config",
                            "clear_ai_api_key",
                            "take_opened_files",
                            "ai_assist",
                            "test_ai_connection",
                            "chat_completion",
                            "read_note",
                            "check_note",
                            "save_note",
                            "save_note_copy",
                            "watch_note",
                            "find_moved_note",
                            "save_recovery_copy",
                            "list_recovery_files",
                            "watch_vault"};
  auto list = command_list();
  ASSERT_EQ(list.size(), std::size(expected));
  int async_count = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i]);
    if (list[i].mode == CommandMode::Async) ++async_count;
  }
  // The three async rows are ai_assist, test_ai_connection and chat_completion, and index 23 is
  // ai_assist.
  EXPECT_EQ(async_count, 3);
  EXPECT_EQ(list[23].mode, CommandMode::Async);
}

// The declarations are what the test host lists for the page's wrappers to be checked
// against, so each row must read exactly the keys and types it declares, in that order.
TEST_F(DispatchTest, EveryRowReadsExactlyTheArgumentsItDeclares) {
  // Joins the key:type pairs into one string so that a mismatch prints both lists in full.
  auto show = [](std::span<const ArgSpec> specs) {
    std::string text;
    for (const ArgSpec& spec : specs) {
      text += std::string(spec.key) + ":" + std::string(arg_type_name(spec.type)) + " ";
    }
    return text;
  };
  for (const CommandInfo& info : command_list()) {
    SCOPED_TRACE(info.name);
    auto reads = traced_reads(info.name, context);
    ASSERT_TRUE(reads.ok()) << reads.error();
    EXPECT_EQ(show(*reads), show(info.args));
  }
  // exit_app is a plain row, and traced_reads does not run plain rows; a set exit code would mean
  // a command ran during tracing.
  EXPECT_FALSE(app.exit_code.has_value()) << "no command ran";
  EXPECT_EQ(traced_reads("no_such_command", context).error(),
            unknown_command_message("no_such_command"));
}

TEST_F(DispatchTest, NamesMatchExactlyByteForByte) {
  // Each name differs from take_opened_files by case, surrounding space, a suffix or its
  // separators, or is empty.
  const char* names[] = {
      "Take_opened_files", "take_opened_files ", " take_opened_files", "take_opened_filesx", "",
      "TAKE_OPENED_FILES", "take-opened-files"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    captured.replies = 0;
    // Refilled on every pass so that a wrong match, which would take the paths, shows up as an
    // emptied list.
    state.paths = {"/kept.md"};
    // dispatch_command alone must not reply to an unknown name, while handle_invoke must reply
    // exactly once.
    EXPECT_FALSE(dispatch_command(make(name, Json::object()), context));
    EXPECT_EQ(captured.replies, 0);
    EXPECT_EQ(state.paths.size(), 1u) << "nothing ran";
    handle_invoke(make(name, Json::object()), context);
    ASSERT_EQ(captured.replies, 1);
    EXPECT_EQ(captured.last->error(), unknown_command_message(name));
  }
}

TEST_F(DispatchTest, ArgumentsAreReadInTableOrderAndTheFirstFailureRejects) {
  // Each case gives a call and the exact rejection expected. move_note lacks filePath and also has
  // a bad targetFolderRelative; since reads follow the table's order, filePath is the one
  // reported. The two cases without a rejection show that keys a row does not declare are ignored.
  struct Case {
    const char* name;
    const char* args;
    const char* rejection;  // nullptr: the arguments were accepted
  } cases[] = {
      {"move_note", R"({"vaultPath": "/v", "targetFolderRelative": 3})",
       "invalid argument `filePath` of command move_note: missing required key"},
      {"rename_note", R"({"vaultPath": "/v", "filePath": "/v/a.md", "newName": 7})",
       "invalid argument `newName` of command rename_note: invalid type: number, expected a "
       "string"},
      {"write_file", R"({"path": "/v/a.md", "content": "x", "vaultPath": 5})",
       "invalid argument `vaultPath` of command write_file: invalid type: number, expected a "
       "string or null"},
      {"write_file", R"({"content": "x"})",
       "invalid argument `path` of command write_file: missing required key"},
      {"save_config", R"({})",
       "invalid argument `config` of command save_config: missing required key"},
      {"read_file", R"({"path": "/x", "extra": [1, 2]})", nullptr},
      {"take_opened_files", R"({"state": 5, "anything": true})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    captured.replies = 0;
    handle_invoke(make(c.name, Json::parse(c.args)), context);
    ASSERT_EQ(captured.replies, 1);
    if (c.rejection) {
      ASSERT_FALSE(captured.last->ok());
      EXPECT_EQ(captured.last->error(), c.rejection);
    } else if (!captured.last->ok()) {
      EXPECT_EQ(captured.last->error().find("invalid argument"), std::string::npos);
    }
  }
}

TEST_F(DispatchTest, TakeOpenedFilesHandsThePathsOverOnce) {
  state.paths = {"/a.md", "/b.md"};
  handle_invoke(make("take_opened_files", Json::object()), context);
  ASSERT_TRUE(captured.last->ok());
  // The second call gets an empty array because the first one already took the paths.
  EXPECT_EQ(captured.last->value(), Json::array({"/a.md", "/b.md"}));
  handle_invoke(make("take_opened_files", Json::object()), context);
  EXPECT_EQ(captured.last->value(), Json::array());
}

// Keeps the last note path it was asked to watch, so the test can check that every watch_note call
// registers the note.
class RecordingWatcher final : public NoteWatcher {
 public:
  void watch(const std::string& note, const std::vector<std::string>&) override { watched = note; }
  std::string watched;
};

// A change made after the note was read but before its monitor started is never reported by
// the monitor: the watch's reply says how the files stand against the page's version.
TEST_F(DispatchTest, WatchingANoteTellsOfAChangeMadeBeforeTheMonitorStarted) {
  char dir_template[] = "/tmp/ikf-watch-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string note = std::string(dir_template) + "/a.md";
  auto write = [&](const char* text) {
    FILE* file = std::fopen(note.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
  };
  // The note is written and read for its version, then rewritten with different content before
  // watch_note, as another program would do.
  write("一");
  RecordingWatcher watcher;
  context.note_watcher = &watcher;
  handle_invoke(make("read_note", Json{{"path", note}, {"vaultPath", nullptr}}), context);
  ASSERT_TRUE(captured.last->ok()) << captured.last->error();
  const Json version = captured.last->value()["version"];
  write("另一个程序写的，更长");

  // With no version, the reply is null after watching; with the version read before the rewrite,
  // the reply's state is "changed".
  struct Case {
    const char* what;
    Json version;
    Json state;
  } cases[] = {
      {"no version: only watched", nullptr, nullptr},
      {"the version read before the change", version, "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    watcher.watched.clear();
    handle_invoke(
        make("watch_note", Json{{"path", note}, {"vaultPath", nullptr}, {"version", c.version}}),
        context);
    ASSERT_TRUE(captured.last->ok()) << captured.last->error();
    EXPECT_EQ(watcher.watched, note);
    const Json& reply = captured.last->value();
    // A null reply is compared as null; any other reply is compared by its state field.
    EXPECT_EQ(reply.is_null() ? Json(nullptr) : reply["state"], c.state);
  }
  std::remove(note.c_str());
  rmdir(dir_template);
}

TEST_F(DispatchTest, ExitAppAsksTheLoopToStopAndRepliesNull) {
  handle_invoke(make("exit_app", Json::object()), context);
  EXPECT_EQ(app.exit_code, 0);
  ASSERT_TRUE(captured.last->ok());
  EXPECT_TRUE(captured.last->value().is_null());
}

TEST_F(DispatchTest, AsyncCommandsReplyFromTheirTaskAndRejectMissingRecordsThere) {
  // dispatch_command returns true at once for the async row. The missing request record is
  // rejected later on the worker, so the test waits for that reply.
  EXPECT_TRUE(dispatch_command(make("ai_assist", Json::object()), context));
  wait_for_reply();
  EXPECT_EQ(captured.last->error(),
            "invalid argument `request` of command ai_assist: missing required key");
}

}  // namespace
}  // namespace inkforge

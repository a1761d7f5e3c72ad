/*
 * Runs BridgeServices against a RecordingPlatform that logs each launched url, each dialog title
 * and each window show. The platform answers the dialog at once with a value the test queued. The
 * `call` helper wraps `run` and checks that each operation replies exactly once. The refusal tests
 * also check afterwards that nothing reached the platform or the listener registry.
 */
#include "bridge_services.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace inkforge::bridge {
namespace {

// Records what reached the platform; the dialog answers with what the test queued.
class RecordingPlatform final : public ServicePlatform {
 public:
  // `done` runs before this method returns, so the dialog reply arrives inside `run` and `call`
  // sees it at once. An absent title is recorded as "".
  void show_open_dialog(const DialogOptions& options, std::function<void(Json)> done) override {
    dialog_titles.push_back(options.title.value_or(""));
    done(dialog_answer);
  }
  void show_window() override { ++shown; }
  Result<void> launch_url(const std::string& url) override {
    launched.push_back(url);
    // The url is recorded before the failure, so a failed launch still shows up in `launched`.
    if (launch_error) return Error{*launch_error};
    return {};
  }

  Json dialog_answer = nullptr;
  std::optional<std::string> launch_error;
  std::vector<std::string> dialog_titles;
  std::vector<std::string> launched;
  int shown = 0;
};

// A second reply trips the EXPECT inside the lambda. If no reply comes, `value_or` still returns a
// failed result, so the test reports the failure instead of crashing.
CommandResult call(BridgeServices& services, const std::string& op, const Json& args,
                   bool packaged = true) {
  std::optional<CommandResult> reply;
  services.run(op, args, packaged, [&](CommandResult result) {
    EXPECT_FALSE(reply.has_value()) << "answered twice";
    reply = std::move(result);
  });
  EXPECT_TRUE(reply.has_value()) << op << " never answered";
  return reply.value_or(Error{"no reply"});
}

// Each row checks one stage of refusal: the grant, a missing key, a wrong type, a negative id, the
// opener's scope or the dialog options. Each error text must match exactly.
TEST(BridgeServices, RefusesWhatIsNotGrantedAndIllFormedArguments) {
  CommandAllowList grants = page_command_allow_list();
  RecordingPlatform platform;
  BridgeServices services(grants, platform);
  struct Case {
    const char* op;
    const char* args;
    bool packaged;
    const char* error;
  } cases[] = {
      {"service:window.minimize", "{}", true, "operation service:window.minimize is not allowed"},
      {"service:dialog.open", "{}", false, "operation service:dialog.open is not allowed"},
      {"service:event.listen", "{}", true,
       "invalid argument `event` of command service:event.listen: missing required key"},
      {"service:event.listen", R"({"event":3})", true,
       "invalid argument `event` of command service:event.listen: invalid type: number, "
       "expected a string"},
      {"service:event.unlisten", R"({"event":"open-file","id":-1})", true,
       "invalid argument `id` of command service:event.unlisten: invalid type: number, "
       "expected an unsigned integer"},
      {"service:event.unlisten", R"({"id":1})", true,
       "invalid argument `event` of command service:event.unlisten: missing required key"},
      {"service:opener.open_url", "{}", true,
       "invalid argument `url` of command service:opener.open_url: missing required key"},
      {"service:opener.open_url", R"({"url":"file:///etc/passwd"})", true,
       "url file:///etc/passwd is not allowed by the opener's scope"},
      {"service:opener.open_url", R"j({"url":"javascript:alert(1)"})j", true,
       "url javascript:alert(1) is not allowed by the opener's scope"},
      {"service:dialog.open", R"({"options":{"multiple":"yes"}})", true,
       "invalid dialog option `multiple`: invalid type: string, expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    CommandResult reply = call(services, c.op, Json::parse(c.args), c.packaged);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
  }
  // Every refusal above happened before any effect: no launch, no dialog and no subscription.
  EXPECT_TRUE(platform.launched.empty());
  EXPECT_TRUE(platform.dialog_titles.empty());
  EXPECT_TRUE(services.listened_events().empty());
}

// A grant for an operation that `run` does not implement yields "not found", which keeps this text
// apart from "not allowed".
TEST(BridgeServices, AGrantWithoutAServiceIsNotFound) {
  CommandAllowList grants({"service:window.minimize"}, {});
  RecordingPlatform platform;
  BridgeServices services(grants, platform);
  CommandResult reply = call(services, "service:window.minimize", Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "operation service:window.minimize not found");
}

TEST(BridgeServices, ListenersFollowListenAndUnlisten) {
  CommandAllowList grants = page_command_allow_list();
  RecordingPlatform platform;
  BridgeServices services(grants, platform);
  // `listen` replies with the new id as Json; `*second` below reads it back out of the result.
  CommandResult first = call(services, "service:event.listen", {{"event", "open-file"}});
  CommandResult second = call(services, "service:event.listen", {{"event", "app://window-hide"}});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(services.listened_events(),
            (std::vector<std::string>{"app://window-hide", "open-file"}));

  // An id of another event leaves both alone.
  ASSERT_TRUE(call(services, "service:event.unlisten", {{"event", "open-file"}, {"id", *second}}));
  EXPECT_TRUE(services.listening("app://window-hide"));
  // Both unlisten calls report success, since the service replies null either way; only
  // `listening` shows which one removed a subscription.
  ASSERT_TRUE(call(services, "service:event.unlisten", {{"event", "open-file"}, {"id", *first}}));
  EXPECT_FALSE(services.listening("open-file"));

  // Clearing drops every event at once, without any ids.
  services.forget_listeners();
  EXPECT_FALSE(services.listening("app://window-hide"));
}

TEST(BridgeServices, OpenerAndDialogReachThePlatform) {
  CommandAllowList grants = page_command_allow_list();
  RecordingPlatform platform;
  BridgeServices services(grants, platform);
  // An uppercase scheme passes the scope and reaches the platform unchanged.
  CommandResult opened =
      call(services, "service:opener.open_url", {{"url", "HTTPS://example.com/a"}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(*opened, Json(nullptr));
  // From here on the platform fails, and its error text comes back to the caller word for word.
  platform.launch_error = "opening mailto:a@b.c failed: no handler";
  CommandResult failed = call(services, "service:opener.open_url", {{"url", "mailto:a@b.c"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "opening mailto:a@b.c failed: no handler");
  EXPECT_EQ(platform.launched, (std::vector<std::string>{"HTTPS://example.com/a", "mailto:a@b.c"}));

  // An array answer stands for choosing several files; the reply must equal it unchanged.
  platform.dialog_answer = Json::array({"/tmp/a.md", "/tmp/b.md"});
  CommandResult chosen =
      call(services, "service:dialog.open", {{"options", {{"title", "导入"}, {"multiple", true}}}});
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(*chosen, platform.dialog_answer);
  platform.dialog_answer = nullptr;
  // An empty options object decodes to defaults, and a null answer stands for a cancelled dialog,
  // so the reply is null and the title is recorded as "".
  CommandResult cancelled = call(services, "service:dialog.open", Json::object());
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(*cancelled, Json(nullptr));
  EXPECT_EQ(platform.dialog_titles, (std::vector<std::string>{"导入", ""}));
}

TEST(BridgeServices, TheWindowServiceShowsThePageWindowOnlyWhenGranted) {
  CommandAllowList grants = page_command_allow_list();
  RecordingPlatform platform;
  BridgeServices services(grants, platform);
  // The last argument says the call did not come from the packaged page, so the grant check
  // refuses it and `shown` stays 0.
  CommandResult refused = call(services, "service:window.show", Json::object(), false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "operation service:window.show is not allowed");
  EXPECT_EQ(platform.shown, 0);

  CommandResult shown = call(services, "service:window.show", Json::object());
  ASSERT_TRUE(shown.ok()) << shown.error();
  EXPECT_EQ(*shown, Json(nullptr));
  EXPECT_EQ(platform.shown, 1);
}

// Ids are checked for distinctness, and subscriptions are counted per event, not per id.
TEST(EventListeners, TracksSubscriptionsPerEvent) {
  EventListeners listeners;
  auto first = listeners.listen("app://window-hide");
  auto second = listeners.listen("app://window-hide");
  auto other = listeners.listen("open-file");
  EXPECT_NE(first, second);
  EXPECT_NE(second, other);
  EXPECT_TRUE(listeners.listening("app://window-hide"));
  EXPECT_FALSE(listeners.listening("app://prepare-exit"));

  EXPECT_FALSE(listeners.unlisten("open-file", first));  // id of another event
  EXPECT_TRUE(listeners.unlisten("app://window-hide", first));
  EXPECT_TRUE(listeners.listening("app://window-hide"));
  EXPECT_TRUE(listeners.unlisten("app://window-hide", second));
  EXPECT_FALSE(listeners.listening("app://window-hide"));
  EXPECT_FALSE(listeners.unlisten("app://window-hide", second));

  // `clear` leaves the counter alone, so the next id is larger than any handed out before.
  listeners.clear();
  EXPECT_FALSE(listeners.listening("open-file"));
  EXPECT_GT(listeners.listen("open-file"), other);  // ids are never reused
}

}  // namespace
}  // namespace inkforge::bridge

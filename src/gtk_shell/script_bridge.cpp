#include "script_bridge.hpp"

#include <atomic>

#include "app/tray.hpp"
#include "file_dialog.hpp"
#include "gobject_ptr.hpp"
#include "lib/async_runtime.hpp"
#include "main_thread.hpp"

namespace inkforge::gtk {

// One page call's reply channel. Any thread may answer; the answer and the release of the
// WebKit objects happen on the main thread. The first answer wins; a channel dropped without
// an answer rejects the call rather than leave the page waiting.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  static std::shared_ptr<PendingReply> create(WebKitScriptMessageReply* reply,
                                              JSCContext* context) {
    auto* raw = new PendingReply(reply, context);
    return std::shared_ptr<PendingReply>(raw, [](PendingReply* channel) {
      run_on_main([channel] {
        if (!channel->sent_.exchange(true)) {
          channel->answer(reply_text(Error{"bridge: the call ended without a reply"}));
        }
        delete channel;
      });
    });
  }

  void send(CommandResult result) {
    if (sent_.exchange(true)) return;
    std::string text = reply_text(std::move(result));
    run_on_main([self = shared_from_this(), text = std::move(text)] { self->answer(text); });
  }

  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

 private:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  // Main thread. The reply crosses as its JSON text, which the page's bridge parses: handed
  // over as a value, WebKit copied the reply's object graph value by value on this thread
  // (15 ms for the listing of 1,000 notes, during which the window drew nothing). JSON text
  // holds no NUL: control characters in it are escaped.
  void answer(const std::string& json_text) {
    GObjectPtr<JSCValue> value = adopt(jsc_value_new_string(context_, json_text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> sent_{false};
};

ScriptBridge::ScriptBridge(const AppManifest& manifest, CommandContext& commands, ShellApp& shell)
    : commands_(commands), shell_(shell), services_(manifest.allow_list, *this) {}

void ScriptBridge::attach(WebKitWebView* view, WebKitUserContentManager* content,
                          GtkWindow* dialog_parent) {
  view_ = view;
  dialog_parent_ = dialog_parent;
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
  const std::string world(kBridgeWorldName);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kBridgeHandlerName).c_str(), world.c_str());
  // The main frame of the packaged page alone gets the key and the port, in the bridge's own
  // world, before any of its scripts runs.
  std::string source = frame_guard_script(frame_key_);
  std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allowed[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::string ScriptBridge::make_frame_key() {
  GCharPtr key(g_uuid_string_random());
  return key.get();
}

gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  auto channel = PendingReply::create(reply, jsc_value_get_context(value));
  static_cast<ScriptBridge*>(self)->handle(value, std::move(channel));
  return TRUE;  // answered, now or later, through the channel
}

void ScriptBridge::handle(JSCValue* value, std::shared_ptr<PendingReply> reply) {
  GCharPtr json(jsc_value_to_json(value, 0));
  auto message =
      parse_framed_message(json ? std::string_view(json.get()) : std::string_view(), frame_key_);
  if (!message) {
    reply->send(std::move(message).take_error());
    return;
  }
  // The page's own commands, like the services, answer the packaged page only.
  if (!bridge::is_service_name(message->cmd) && !from_packaged_page()) {
    reply->send(Error{"bridge: " + message->cmd + " is not allowed from this page"});
    return;
  }
  if (bridge::is_service_name(message->cmd)) {
    try {
      services_.run(message->cmd, message->args, from_packaged_page(),
                    [reply](CommandResult result) { reply->send(result); });
    } catch (const std::exception& e) {
      reply->send(Error{message->cmd + ": " + e.what()});
    }
    return;
  }
  CommandRequest request;
  request.command_name = message->cmd;
  request.arguments = std::move(message->args);
  request.responder = [reply](CommandResult result) { reply->send(std::move(result)); };
  // Off the main loop, in the order the page asked: a write waiting for the disk does not hold
  // up the window's drawing, and a read still sees every write asked for before it.
  run_in_order([this, request = std::move(request), reply]() mutable {
    std::string name = request.command_name;
    try {
      handle_invoke(std::move(request), commands_);
    } catch (const std::exception& e) {
      reply->send(Error{name + ": " + e.what()});
    }
  });
}

bool ScriptBridge::from_packaged_page() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && is_packaged_uri(uri);
}

Result<void> ScriptBridge::launch_url(const std::string& url) {
  GError* raw = nullptr;
  g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
  GErrorPtr error(raw);
  if (error) return fail("opening " + url + " failed", error->message);
  return {};
}

void ScriptBridge::show_open_dialog(const bridge::DialogOptions& options,
                                    std::function<void(Json)> done) {
  gtk::show_open_dialog(dialog_parent_, options, std::move(done));
}

void ScriptBridge::show_window() { show_main_window(shell_); }

void ScriptBridge::deliver_event(std::string_view event, const std::string& script) {
  if (view_ == nullptr || !services_.listening(event)) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace inkforge::gtk

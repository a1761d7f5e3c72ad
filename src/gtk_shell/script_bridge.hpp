#pragma once

// The page's side door to the back end: one WebKit script-message handler "inkforge" with
// replies. Every message gets exactly one explicit reply, {"ok": value} or {"err": message};
// WebKit would otherwise resolve the page's promise with undefined.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/bridge_services/bridge_services.hpp"
#include "app/dispatch.hpp"
#include "app/shell.hpp"
#include "bridge_protocol.hpp"
#include "manifest.hpp"

namespace inkforge::gtk {

class PendingReply;

class ScriptBridge final : private bridge::ServicePlatform {
 public:
  // `shell` owns the window the page may ask to be shown.
  ScriptBridge(const AppManifest& manifest, CommandContext& commands, ShellApp& shell);
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  // Registers the handler on the view's content manager; `dialog_parent` owns the dialogs.
  void attach(WebKitWebView* view, WebKitUserContentManager* content, GtkWindow* dialog_parent);

  // The view is going away: events and dialogs have nowhere to go any more.
  void detach() {
    view_ = nullptr;
    dialog_parent_ = nullptr;
  }

  // Main thread only: runs an event script if the page listens to `event`.
  void deliver_event(std::string_view event, const std::string& script);
  // A new document started loading: the old one's subscriptions are gone.
  void forget_listeners() { services_.forget_listeners(); }

  // Hands an address the opener may open to the operating system.
  [[nodiscard]] Result<void> open_url(const std::string& url) { return services_.open_url(url); }

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* value, std::shared_ptr<PendingReply> reply);
  bool from_packaged_page() const;

  // The platform under the shared services.
  void show_open_dialog(const bridge::DialogOptions& options,
                        std::function<void(Json)> done) override;
  Result<void> launch_url(const std::string& url) override;
  void show_window() override;

  static std::string make_frame_key();

  // Made afresh for every run; see frame_guard_script.
  const std::string frame_key_ = make_frame_key();
  CommandContext& commands_;
  ShellApp& shell_;
  bridge::BridgeServices services_;
  WebKitWebView* view_ = nullptr;
  GtkWindow* dialog_parent_ = nullptr;
};

}  // namespace inkforge::gtk

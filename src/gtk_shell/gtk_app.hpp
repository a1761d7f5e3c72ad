#pragma once

// The running application on GTK: the window "main" with its web view, the script bridge,
// back-end events and the exit request. Everything here runs on the main thread except
// `emit` and `request_exit`, which hop there.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/dispatch.hpp"
#include "app/shell.hpp"
#include "drop_target.hpp"
#include "gobject_ptr.hpp"
#include "lib/known_folders.hpp"
#include "manifest.hpp"
#include "note_monitor.hpp"
#include "page_recovery.hpp"
#include "script_bridge.hpp"
#include "vault_monitor.hpp"
#include "web_view.hpp"

namespace inkforge::gtk {

class MainWindow final : public WindowHandle {
 public:
  MainWindow(GtkWindow* window, std::string label) : window_(window), label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  bool show() override;
  bool unminimize() override;
  bool set_focus() override;
  bool hide() override;
  GtkWindow* widget() const { return window_; }

 private:
  GtkWindow* window_;  // owned by the GtkApplication; never destroyed while the program runs
  std::string label_;
};

class GtkShell final : public ShellApp {
 public:
  GtkShell(GtkApplication* application, const AppManifest& manifest, OpenedFilesState& opened);
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  WindowHandle* window(std::string_view label) override;
  OpenedFilesState& opened_files() override { return opened_; }
  bool tray_host_present() override;
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return *secrets_; }
  void emit(std::string_view event, const Json& payload) override;
  void request_exit(int code) override;

  const AppManifest& manifest() const { return manifest_; }
  // Before create_main_window: lets a WebDriver session drive the window.
  void enable_automation() { automation_ = true; }
  // Creates "main" from the manifest's window settings and starts loading its page.
  void create_main_window();
  int exit_code() const { return exit_code_.load(); }
  // The view of "main", once it exists.
  WebKitWebView* web_view() const { return view_; }
  // After the loop has stopped: closes the web view and gives WebKit a moment to write the
  // page's storage to disk.
  void wind_down();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

  GtkApplication* application_;
  const AppManifest& manifest_;
  OpenedFilesState& opened_;
  XdgKnownFolders folders_;
  std::unique_ptr<SecretStore> secrets_;
  NoteMonitor note_monitor_;
  VaultMonitor vault_monitor_;
  CommandContext commands_;
  ScriptBridge bridge_;
  WebViewHooks hooks_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitUserContentManager> content_;
  WebKitWebView* view_ = nullptr;  // owned by the window
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<ExternalDropTarget> drops_;
  std::unique_ptr<PageRecovery> recovery_;
  std::atomic<int> exit_code_{0};
  bool automation_ = false;
};

}  // namespace inkforge::gtk

#pragma once

// The test host's stand-in for the desktop shell: the same command library and bundle, with
// the window, the event channel and the dialogs replaced by loopback HTTP.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge_services/bridge_services.hpp"
#include "app/dispatch.hpp"
#include "app/opened_files.hpp"
#include "app/shell.hpp"
#include "lib/known_folders.hpp"
#include "manifest.hpp"
#include "note_inotify.hpp"

namespace inkforge::testhost {

// The one thread that runs synchronous commands, as the GTK main thread does in the program,
// so that they never overlap.
class MainQueue {
 public:
  void post(std::function<void()> task);
  [[noreturn]] void run();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

// Server-sent event frames for every connected page.
class EventHub {
 public:
  struct Client {
    std::deque<std::string> pending;
  };
  std::shared_ptr<Client> subscribe();
  void unsubscribe(const std::shared_ptr<Client>& client);
  void broadcast(const std::string& frame);
  // The next frame for `client`, or nothing after `timeout_ms` without one.
  std::optional<std::string> next(const std::shared_ptr<Client>& client, int timeout_ms);
  std::size_t client_count();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::list<std::shared_ptr<Client>> clients_;
};

// Records what the back end asks of the window.
class FakeWindow final : public WindowHandle {
 public:
  std::string_view label() const override { return "main"; }
  bool show() override;
  bool unminimize() override;
  bool set_focus() override;
  bool hide() override;
  Json state() const;

 private:
  std::atomic<bool> visible_{true};
  std::atomic<int> shown_{0}, hidden_{0}, focused_{0}, unminimized_{0};
};

// The services' platform: the open dialog answers what a test queued, the opener records,
// the window is shown as the desktop shell shows it (the fake window counts the steps).
class RecordingPlatform final : public bridge::ServicePlatform {
 public:
  explicit RecordingPlatform(ShellApp& app) : app_(app) {}
  void show_open_dialog(const bridge::DialogOptions& options,
                        std::function<void(Json)> done) override;
  Result<void> launch_url(const std::string& url) override;
  void show_window() override;
  void queue_dialog_answer(Json answer);
  Json opened_urls();

 private:
  ShellApp& app_;
  std::mutex mutex_;  // guards the two below
  std::deque<Json> dialog_answers_;
  std::vector<std::string> opened_urls_;
};

class HostApp final : public ShellApp {
 public:
  explicit HostApp(AppManifest manifest);

  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return *secrets_; }
  void emit(std::string_view event, const Json& payload) override;
  [[noreturn]] void request_exit(int code) override;
  WindowHandle* window(std::string_view label) override;
  OpenedFilesState& opened_files() override { return opened_; }
  bool tray_host_present() override { return false; }

  const AppManifest& manifest() const { return manifest_; }
  CommandContext& context() { return context_; }
  MainQueue& main_queue() { return main_; }
  EventHub& events() { return events_; }
  FakeWindow& main_window() { return window_; }

  // The shell's own services, the desktop shell's implementation; main thread.
  bridge::BridgeServices& services() { return services_; }
  RecordingPlatform& platform() { return platform_; }

 private:
  AppManifest manifest_;
  XdgKnownFolders folders_;
  std::unique_ptr<SecretStore> secrets_;
  OpenedFilesState opened_;
  InotifyNoteWatcher note_watcher_;
  CommandContext context_;
  MainQueue main_;
  EventHub events_;
  FakeWindow window_;
  RecordingPlatform platform_;
  bridge::BridgeServices services_;
};

}  // namespace inkforge::testhost

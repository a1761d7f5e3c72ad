#pragma once

// The shell's own services as the page calls them: event listening, the open dialog, the
// opener and bringing the window back. The grant check, the argument rules, the listener registry,
// the opener's scheme rule and the dialog options live here once; the desktop shell and the test
// host each put their own transport and platform under them.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_options.hpp"
#include "lib/command.hpp"
#include "manifest.hpp"

namespace inkforge::bridge {

inline constexpr std::string_view kServicePrefix = "service:";
inline constexpr std::string_view kServiceListen = "service:event.listen";
inline constexpr std::string_view kServiceUnlisten = "service:event.unlisten";
inline constexpr std::string_view kServiceOpenDialog = "service:dialog.open";
inline constexpr std::string_view kServiceOpenUrl = "service:opener.open_url";
inline constexpr std::string_view kServiceShowWindow = "service:window.show";

// The page's one window; the grants name it.
inline constexpr std::string_view kPageWindow = "main";

bool is_service_name(std::string_view name);
std::string service_refused_message(std::string_view operation);
std::string unknown_service_message(std::string_view operation);
std::string opener_refused_message(std::string_view url);

// The events the page listens to, with the ids handed out for each subscription.
class EventListeners {
 public:
  std::uint64_t listen(const std::string& event);
  // False when the pair was not registered.
  bool unlisten(const std::string& event, std::uint64_t id);
  bool listening(std::string_view event) const;
  // Each listened event once, sorted.
  std::vector<std::string> events() const;
  // The page reloaded: its subscriptions are gone.
  void clear() { ids_.clear(); }

 private:
  std::map<std::string, std::set<std::uint64_t>, std::less<>> ids_;
  std::uint64_t next_id_ = 1;
};

// What only the platform can do.
class ServicePlatform {
 public:
  virtual ~ServicePlatform() = default;
  // Calls `done` once with the chosen path, the array of paths (`multiple`), or null.
  virtual void show_open_dialog(const DialogOptions& options, std::function<void(Json)> done) = 0;
  // Hands an address the opener's scope allows to the operating system.
  virtual Result<void> launch_url(const std::string& url) = 0;
  // Shows the page's window, hidden or not, and brings it to the front.
  virtual void show_window() = 0;
};

class BridgeServices {
 public:
  BridgeServices(const CommandAllowList& grants, ServicePlatform& platform)
      : grants_(grants), platform_(platform) {}
  BridgeServices(const BridgeServices&) = delete;
  BridgeServices& operator=(const BridgeServices&) = delete;

  // One service call of the page. `responder` gets exactly one reply, at once or (the
  // dialog) when the platform answers.
  void run(const std::string& operation, const Json& args, bool from_packaged_page,
           Responder responder);

  // The opener's scope, then the platform; also for links the page navigates to.
  Result<void> open_url(const std::string& url);

  // Any thread.
  bool listening(std::string_view event) const;
  std::vector<std::string> listened_events() const;
  void forget_listeners();

 private:
  const CommandAllowList& grants_;
  ServicePlatform& platform_;
  mutable std::mutex mutex_;  // guards listeners_
  EventListeners listeners_;
};

}  // namespace inkforge::bridge

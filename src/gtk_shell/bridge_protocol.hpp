#pragma once

// The script bridge's wire format and the web view's navigation rule. No GTK or WebKit here,
// so all of it is testable on its own.

#include <string>
#include <string_view>
#include <vector>

#include "lib/command.hpp"
#include "lib/json.hpp"
#include "lib/result.hpp"

namespace inkforge::gtk {

inline constexpr std::string_view kBridgeHandlerName = "inkforge";
// The script world the handler lives in: the page's own scripts run in another one and
// cannot read it, nor the key it sends.
inline constexpr std::string_view kBridgeWorldName = "inkforge-bridge";
// The page asks for its message port with the first event; the port comes with the second.
inline constexpr std::string_view kBridgeConnectEvent = "inkforge-bridge-connect";
inline constexpr std::string_view kBridgePortEvent = "inkforge-bridge-port";

inline constexpr std::string_view kAppScheme = "inkforge";
inline constexpr std::string_view kAppOrigin = "inkforge://localhost";

struct BridgeMessage {
  std::string cmd;
  Json args = Json::object();
};

// One message as the page posts it, {cmd, args}, given as JSON text. `args` may be left
// out or null (no arguments); `cmd` must be a string.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text);

// Only the page's main frame may talk to the shell. The handler is registered in the bridge's
// own script world, and the script below runs in that world of the main frame alone: it wraps
// each message as {frame: key, message} with a key made afresh for every run, and hands the
// page's script one message port to the handler, once, to the first script that asks. No
// function the page's world holds shows the key, and no other frame has a way to the handler.
inline constexpr std::string_view kForeignFrameError =
    "bridge: only the page's main frame may call the shell";
Result<BridgeMessage> parse_framed_message(std::string_view json_text, std::string_view key);
// The user script, for the bridge's world, that wraps the main frame's messages with `key`
// and hands out the port.
std::string frame_guard_script(std::string_view key);

// {"ok": value} or {"err": message} as JSON text; bad UTF-8 is replaced, never thrown.
std::string reply_text(CommandResult result);

// The script that hands one back-end event to the page's own dispatcher, if it has one.
std::string event_script(std::string_view event, const Json& payload);

// Whether a URI belongs to the packaged page ("inkforge://localhost/...").
bool is_packaged_uri(std::string_view uri);

enum class NavigationVerdict { Allow, OpenExternally, Ignore };
// Nothing leaves the packaged origin: same-origin loads go ahead, addresses the opener may
// open go to the operating system, everything else is dropped.
NavigationVerdict decide_navigation(std::string_view uri, bool opener_allows);

// Local paths of the file URIs in a text/uri-list; other schemes and comments are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

}  // namespace inkforge::gtk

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

inline constexpr std::string_view kAppScheme = "inkforge";
inline constexpr std::string_view kAppOrigin = "inkforge://localhost";

struct BridgeMessage {
  std::string cmd;
  Json args = Json::object();
};

// One message as the page posts it, {cmd, args}, given as JSON text. `args` may be left
// out or null (no arguments); `cmd` must be a string.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text);

// Only the page's main frame may talk to the shell. The script below, added to that frame
// alone, wraps each message as {frame: key, message} with a key made afresh for every run;
// a frame's own handler (one a script made, or a document of another origin) knows no key.
inline constexpr std::string_view kForeignFrameError =
    "bridge: only the page's main frame may call the shell";
Result<BridgeMessage> parse_framed_message(std::string_view json_text, std::string_view key);
// The user script that wraps the main frame's messages with `key`.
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

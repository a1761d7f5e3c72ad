/*
 * Turns JSON text posted by the web view into BridgeMessage values, builds the scripts the shell
 * injects into the page, and decides where a navigation may go. parse_bridge_message and
 * parse_framed_message both parse leniently and then share message_of. The framed form first
 * requires the envelope's "frame" string to equal the key that frame_guard_script wrote into the
 * bridge world's script, so one run must pass the same key to both. reply_text and event_script
 * build text for the other direction, and decide_navigation rests on is_packaged_uri.
 */
#include "bridge_protocol.hpp"

#include <glib.h>

namespace inkforge::gtk {

namespace {

// Takes the parsed value by non-const reference because "args" is moved out of it rather than
// copied. A missing or null "args" keeps BridgeMessage's default empty object.
Result<BridgeMessage> message_of(Json& message) {
  if (!message.is_object()) return Error{"bridge: malformed message: not an object"};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return Error{"bridge: malformed message: `cmd` must be a string"};
  }
  BridgeMessage out;
  out.cmd = cmd->get<std::string>();
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    out.args = std::move(*args);
  }
  return out;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view json_text) {
  auto parsed = parse_lenient(json_text);
  if (!parsed) return fail("bridge: malformed message", parsed.error());
  return message_of(*parsed);
}

Result<BridgeMessage> parse_framed_message(std::string_view json_text, std::string_view key) {
  auto parsed = parse_lenient(json_text);
  if (!parsed) return fail("bridge: malformed message", parsed.error());
  Json& envelope = *parsed;
  // A non-object envelope is never searched; end() stands in for both lookups. So arrays, strings
  // or numbers, a missing or non-string frame, a wrong key and a missing message all fall into the
  // single check below and get the foreign-frame error, not a malformed-message one.
  auto frame = envelope.is_object() ? envelope.find("frame") : envelope.end();
  auto message = envelope.is_object() ? envelope.find("message") : envelope.end();
  if (frame == envelope.end() || !frame->is_string() || frame->get<std::string>() != key ||
      message == envelope.end()) {
    return Error{std::string(kForeignFrameError)};
  }
  return message_of(*message);
}

std::string frame_guard_script(std::string_view key) {
  std::string script =
      "(() => {\n"
      "  const handlers = window.webkit && window.webkit.messageHandlers;\n"
      "  const handler = handlers && handlers[HANDLER];\n"
      "  if (!handler || window !== window.top) return;\n"
      "  const post = handler.postMessage.bind(handler);\n"
      "  Object.defineProperty(handler, 'postMessage', {\n"
      "    value: (message) => post({frame: KEY, message}),\n"
      "  });\n"
      "  let claimed = false;\n"
      "  window.addEventListener(CONNECT, () => {\n"
      "    if (claimed) return;\n"
      "    claimed = true;\n"
      "    const channel = new MessageChannel();\n"
      "    const port = channel.port1;\n"
      "    port.onmessage = ({data}) => {\n"
      "      const id = data && data.id;\n"
      "      const fail = (e) => JSON.stringify({err: 'bridge: ' + String(e)});\n"
      "      let reply;\n"
      "      try {\n"
      "        reply = handler.postMessage({cmd: data && data.cmd, args: data && data.args});\n"
      "      } catch (e) {\n"
      "        reply = Promise.resolve(fail(e));\n"
      "      }\n"
      "      reply.then((text) => port.postMessage({id, text}),\n"
      "                 (e) => port.postMessage({id, text: fail(e)}));\n"
      "    };\n"
      "    window.dispatchEvent(new MessageEvent(PORT, {ports: [channel.port2]}));\n"
      "  }, true);\n"
      "})();\n";
  // Each placeholder's first occurrence is replaced by the value as a JSON string literal, so
  // quotes or backslashes in a key cannot end the string early. The script must contain every
  // name, or find returns npos and replace throws.
  auto put = [&script](std::string_view name, std::string_view value) {
    script.replace(script.find(name), name.size(), dump_compact(Json(std::string(value))));
  };
  put("HANDLER", kBridgeHandlerName);
  put("KEY", key);
  put("CONNECT", kBridgeConnectEvent);
  put("PORT", kBridgePortEvent);
  return script;
}

std::string reply_text(CommandResult result) {
  return dump_compact(encode_reply(std::move(result)));
}

std::string event_script(std::string_view event, const Json& payload) {
  // Both the event name and the payload go through the JSON encoder, so each becomes a valid
  // script literal whatever characters it holds.
  std::string name = dump_compact(Json(std::string(event)));
  std::string data = dump_compact(payload);
  return "window.__inkforgeDispatchEvent && window.__inkforgeDispatchEvent(" + name + ", " + data +
         ");";
}

bool is_packaged_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  // "inkforge://localhost" alone, or followed by a path, query or fragment; never a longer
  // host name or a port.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict decide_navigation(std::string_view uri, bool opener_allows) {
  // No frame document either (an inline "about:srcdoc" one included): the page uses none.
  if (is_packaged_uri(uri)) return NavigationVerdict::Allow;
  // opener_allows matters only for addresses outside the packaged origin.
  if (opener_allows) return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Ignore;
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  // Copied because the GLib parser needs a NUL-terminated string, which a string_view does not
  // promise.
  std::string text(uri_list);
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    // Non-file URIs, and file URIs GLib cannot turn into a local path, come back null and are
    // dropped.
    if (path == nullptr) continue;
    // Paths travel to the page as JSON text; a name that is not UTF-8 gets U+FFFD.
    gchar* display = g_filename_display_name(path);
    paths.emplace_back(display);
    g_free(display);
    g_free(path);
  }
  // Each path and display name is freed inside the loop; only the list itself is left to free
  // here.
  g_strfreev(uris);
  return paths;
}

}  // namespace inkforge::gtk

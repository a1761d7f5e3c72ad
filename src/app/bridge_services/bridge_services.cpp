/*
 * Serves the page's service calls. `run` first checks the grant for the operation against the page
 * window and the packaged-page flag. It then reads arguments through the same ArgReader the
 * commands use, so error texts match theirs. After that it either changes the listener registry
 * under `mutex_`, hands the work to the ServicePlatform, or replies "not found". Each branch calls
 * the responder once; the dialog branch leaves that call to the platform's callback.
 */
#include "bridge_services.hpp"

#include "lib/args.hpp"

namespace inkforge::bridge {

// A prefix check only: any "service:..." name counts, even one that `run` has no branch for.
bool is_service_name(std::string_view name) { return name.starts_with(kServicePrefix); }

std::string service_refused_message(std::string_view operation) {
  return "operation " + std::string(operation) + " is not allowed";
}

std::string unknown_service_message(std::string_view operation) {
  return "operation " + std::string(operation) + " not found";
}

std::string opener_refused_message(std::string_view url) {
  return "url " + std::string(url) + " is not allowed by the opener's scope";
}

// One counter serves every event, so an id never names two subscriptions, and listening twice to
// one event gives two ids.
std::uint64_t EventListeners::listen(const std::string& event) {
  std::uint64_t id = next_id_++;
  ids_[event].insert(id);
  return id;
}

// Both the event and the id must match; an id from another event returns false and changes
// nothing. Erasing the emptied set is what lets `listening` turn false after the last unsubscribe.
bool EventListeners::unlisten(const std::string& event, std::uint64_t id) {
  auto it = ids_.find(event);
  if (it == ids_.end() || it->second.erase(id) == 0) return false;
  if (it->second.empty()) ids_.erase(it);
  return true;
}

// The lookup takes a string_view without building a string because the map compares with
// std::less<>.
bool EventListeners::listening(std::string_view event) const {
  return ids_.find(event) != ids_.end();
}

std::vector<std::string> EventListeners::events() const {
  std::vector<std::string> names;
  for (const auto& [event, ids] : ids_) names.push_back(event);
  return names;
}

// The scope check comes first, so a refused url never reaches `launch_url`; a platform failure is
// returned as its own Error.
Result<void> BridgeServices::open_url(const std::string& url) {
  if (!grants_.opener_allows(url)) return Error{opener_refused_message(url)};
  return platform_.launch_url(url);
}

void BridgeServices::run(const std::string& op, const Json& args, bool from_packaged_page,
                         Responder responder) {
  // The grant is checked before any argument, so a call that is not granted is refused with this
  // text even when its arguments are also malformed.
  if (!grants_.allows(op, kPageWindow, from_packaged_page)) {
    return responder(Error{service_refused_message(op)});
  }
  // The same argument rules and texts as the commands.
  CommandRequest request;
  request.command_name = op;
  request.arguments = args;
  // The request carries the operation as its command name, so rejections read like "invalid
  // argument `event` of command service:event.listen: ...".
  ArgReader reader(request);
  // Non-object arguments or an absent key give a null Json, so the type checks below see null
  // instead of failing on access.
  auto member = [&args](const char* key) -> Json {
    return args.is_object() && args.contains(key) ? args[key] : Json();
  };

  if (op == kServiceListen) {
    std::string event = reader.string("event");
    if (reader.failed()) return responder(reader.rejection());
    std::lock_guard lock(mutex_);
    return responder(Json(listeners_.listen(event)));
  }
  if (op == kServiceUnlisten) {
    std::string event = reader.string("event");
    if (reader.failed()) return responder(reader.rejection());
    Json id = member("id");
    // A negative number fails here; for example id -1 is reported as "invalid type: number". Going
    // through `reject` keeps the commands' message format.
    if (!id.is_number_unsigned()) {
      reader.reject("id", "invalid type: " + json_type_name(id) + ", expected an unsigned integer");
      return responder(reader.rejection());
    }
    std::lock_guard lock(mutex_);
    listeners_.unlisten(event, id.get<std::uint64_t>());
    // The reply is null whether or not the pair was registered.
    return responder(Json(nullptr));
  }
  if (op == kServiceOpenDialog) {
    auto options = decode_dialog_options(member("options"));
    if (!options) return responder(std::move(options).take_error());
    // The responder moves into the callback; nothing is sent here, and the platform's single
    // `done` call produces the reply.
    return platform_.show_open_dialog(*options, [responder = std::move(responder)](Json chosen) {
      responder(std::move(chosen));
    });
  }
  if (op == kServiceOpenUrl) {
    std::string url = reader.string("url");
    if (reader.failed()) return responder(reader.rejection());
    auto opened = open_url(url);
    return responder(opened ? CommandResult(Json(nullptr))
                            : CommandResult(std::move(opened).take_error()));
  }
  if (op == kServiceShowWindow) {
    platform_.show_window();
    return responder(Json(nullptr));
  }
  // Reached by a granted operation that has no branch above, which is why the message says "not
  // found" rather than "not allowed".
  responder(Error{unknown_service_message(op)});
}

bool BridgeServices::listening(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return listeners_.listening(event);
}

std::vector<std::string> BridgeServices::listened_events() const {
  std::lock_guard lock(mutex_);
  return listeners_.events();
}

// Needs the lock like the other registry calls; ids handed out before still never come back.
void BridgeServices::forget_listeners() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

}  // namespace inkforge::bridge

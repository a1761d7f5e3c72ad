#pragma once

#include <functional>
#include <memory>
#include <string>

#include "json.hpp"
#include "result.hpp"

namespace inkforge {

// A value (null for "nothing") or the message the page's call is rejected with.
using CommandResult = Result<Json>;

// Takes exactly one reply. The shell's implementation moves the reply to the main thread
// when it is called from a worker.
using Responder = std::function<void(CommandResult)>;

struct CommandRequest {
  std::string command_name;
  Json arguments = Json::object();
  Responder responder;
};

// The reply as it crosses the bridge: {"ok": value} or {"err": message}. Taken by value, so
// a large reply handed over with std::move is not copied.
Json encode_reply(CommandResult result);

}  // namespace inkforge

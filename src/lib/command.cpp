/*
 * Wraps a command's result as the reply object, moving out its value or its error message.
 */
#include "command.hpp"

namespace inkforge {

Json encode_reply(CommandResult result) {
  Json reply = Json::object();
  if (result.ok()) {
    reply["ok"] = std::move(result).value();
  } else {
    reply["err"] = std::move(result).take_error().message;
  }
  return reply;
}

}  // namespace inkforge

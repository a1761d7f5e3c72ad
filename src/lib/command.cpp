#include "command.hpp"

namespace inkforge {

Json encode_reply(const CommandResult& result) {
  Json reply = Json::object();
  if (result.ok()) {
    reply["ok"] = result.value();
  } else {
    reply["err"] = result.error();
  }
  return reply;
}

}  // namespace inkforge

#pragma once

// What the page asks of the open dialog.

#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace inkforge::bridge {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::optional<std::string> title;
  bool directory = false;
  bool multiple = false;
  std::vector<DialogFilter> filters;
};

// {title?, directory?, multiple?, filters?: [{name, extensions: [..]}]}; null or a missing
// object means all defaults.
Result<DialogOptions> decode_dialog_options(const Json& options);

}  // namespace inkforge::bridge

#pragma once

// What the page asks of the native open dialog. No GTK here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace inkforge::gtk {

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

// A glob that matches the extension in any letter case: "docx" -> "*.[dD][oO][cC][xX]".
// "*" (or an empty extension) matches every file.
std::string extension_glob(std::string_view extension);

}  // namespace inkforge::gtk

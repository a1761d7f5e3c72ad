#include "json.hpp"

#include <optional>
#include <set>
#include <vector>

namespace inkforge {

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_lenient(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

Result<Json> parse_strict(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error{"syntax error at line 1, column 1: unexpected byte-order mark"};
  }
  // Keys seen per open object; the parse callback fires for every key in document order.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !duplicate) {
          auto key = parsed.get<std::string>();
          if (!open_objects.back().insert(key).second) duplicate = std::move(key);
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), callback);
    if (duplicate) return Error{"duplicate key \"" + *duplicate + "\""};
    return value;
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace inkforge

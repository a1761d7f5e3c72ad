/*
 * Checks the page's dialog options JSON one field at a time and fills a DialogOptions. It stops at
 * the first ill-typed value with a message that names that field, for example `filters.name`.
 * Absent or null top-level fields keep their defaults, but each filter must have both a name and
 * an extensions array.
 */
#include "dialog_options.hpp"

#include "lib/args.hpp"

namespace inkforge::bridge {
namespace {

// For example ("title", 3, "a string") gives "invalid dialog option `title`: invalid type: number,
// expected a string".
Error bad_option(std::string_view key, const Json& value, std::string_view expected) {
  return Error{"invalid dialog option `" + std::string(key) +
               "`: invalid type: " + json_type_name(value) + ", expected " + std::string(expected)};
}

}  // namespace

Result<DialogOptions> decode_dialog_options(const Json& options) {
  DialogOptions out;
  if (options.is_null()) return out;
  if (!options.is_object()) return bad_option("options", options, "an object");

  if (auto it = options.find("title"); it != options.end() && !it->is_null()) {
    if (!it->is_string()) return bad_option("title", *it, "a string");
    out.title = it->get<std::string>();
  }
  // `directory` and `multiple` share one check by looping over pointers to the two fields.
  for (auto [key, flag] :
       {std::pair{"directory", &out.directory}, std::pair{"multiple", &out.multiple}}) {
    if (auto it = options.find(key); it != options.end() && !it->is_null()) {
      if (!it->is_boolean()) return bad_option(key, *it, "a boolean");
      *flag = it->get<bool>();
    }
  }
  if (auto it = options.find("filters"); it != options.end() && !it->is_null()) {
    if (!it->is_array()) return bad_option("filters", *it, "an array");
    // One bad filter rejects the whole options, including the filters already decoded.
    for (const Json& filter : *it) {
      if (!filter.is_object()) return bad_option("filters", filter, "an object");
      DialogFilter decoded;
      auto name = filter.find("name");
      if (name == filter.end() || !name->is_string()) {
        // An absent name is passed on as a null Json, so the message reads "invalid type: null".
        return bad_option("filters.name", name == filter.end() ? Json() : *name, "a string");
      }
      decoded.name = name->get<std::string>();
      auto extensions = filter.find("extensions");
      if (extensions == filter.end() || !extensions->is_array()) {
        return bad_option("filters.extensions", extensions == filter.end() ? Json() : *extensions,
                          "an array");
      }
      // An empty extensions array is accepted and gives a filter with no extensions.
      for (const Json& extension : *extensions) {
        if (!extension.is_string()) {
          return bad_option("filters.extensions", extension, "a string");
        }
        decoded.extensions.push_back(extension.get<std::string>());
      }
      out.filters.push_back(std::move(decoded));
    }
  }
  return out;
}

}  // namespace inkforge::bridge

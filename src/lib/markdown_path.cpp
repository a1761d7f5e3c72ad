/*
 * Decides by the last path name's extension alone, comparing it case-insensitively against "md"
 * and "markdown" after dropping trailing slashes.
 */
#include "markdown_path.hpp"

#include <algorithm>

namespace inkforge {

bool is_markdown_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot alone is no extension, so ".md" on its own is not a Markdown name.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  auto equals_ignoring_case = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
           });
  };
  return equals_ignoring_case(extension, "md") || equals_ignoring_case(extension, "markdown");
}

}  // namespace inkforge

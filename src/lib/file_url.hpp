#pragma once

// Just enough of URL parsing to tell a local file URL from every other URL: the scheme, the
// authority and the path, with the usual rules for file URLs (backslashes count as slashes,
// "localhost" is no host, dot segments are resolved, percent escapes are decoded).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace inkforge {

struct UrlParseFailed {};
// A URL of any scheme other than "file".
struct OtherSchemeUrl {};
// A file URL; `path` is empty when the URL names no local file (a remote host, a NUL byte).
struct FileUrl {
  std::optional<std::string> path;
};

using ParsedUrl = std::variant<UrlParseFailed, OtherSchemeUrl, FileUrl>;

ParsedUrl parse_url(std::string_view text);

}  // namespace inkforge

/*
 * Holds a list of granted operations and a list of URL patterns for the opener, and decides
 * whether a request may run. The constructor checks every pattern and compiles it into a
 * lowercased scheme plus the literal text between the colon and the final '*'; opener_allows
 * matches URLs against those compiled pairs. refusal checks the operation, then the window label,
 * then the origin, and names the first that fails; allows is its yes-or-no form.
 * page_command_allow_list builds the page's fixed set of five operations and four opener patterns.
 */
#include <cctype>
#include <stdexcept>

#include "manifest.hpp"

namespace inkforge {
namespace {

// Lowercases byte by byte, casting each to unsigned char first, since tolower on a negative char
// such as a UTF-8 byte is undefined.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A scheme is one letter, then letters, digits, '+', '-' or '.'; "1x" fails on its first character
// and an empty scheme fails outright.
bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

}  // namespace

CommandAllowList::CommandAllowList(std::vector<std::string> ops, std::vector<std::string> scope)
    : operations(std::move(ops)), opener_scope(std::move(scope)) {
  for (const std::string& pattern : opener_scope) {
    auto colon = pattern.find(':');
    // Only "scheme:prefix*" patterns are granted; anything else is a broken build.
    if (colon == std::string::npos || !pattern.ends_with('*') ||
        pattern.find('*') != pattern.size() - 1 ||
        !valid_scheme(std::string_view(pattern).substr(0, colon))) {
      throw std::runtime_error("invalid URL pattern \"" + pattern + "\"");
    }
    compiled_scope_.push_back(UrlPattern{
        lower_ascii(pattern.substr(0, colon)),
        pattern.substr(colon + 1, pattern.size() - colon - 2),
    });
  }
}

bool CommandAllowList::allows(std::string_view operation, std::string_view label,
                              bool from_packaged_origin) const {
  return !refusal(operation, label, from_packaged_origin).has_value();
}

std::optional<std::string> CommandAllowList::refusal(std::string_view operation,
                                                     std::string_view label,
                                                     bool from_packaged_origin) const {
  bool granted = false;
  // Matching is exact and case-sensitive, so "service:dialog.open " with a trailing space is
  // refused.
  for (const std::string& op : operations) granted = granted || op == operation;
  std::string name(operation);
  if (!granted) return name + " is not allowed";
  // The label must equal window_label byte for byte, so "Main" is refused where "main" would pass.
  if (label != window_label) {
    return name + " is not allowed for the window \"" + std::string(label) + "\"";
  }
  if (!from_packaged_origin) return name + " is not allowed from this origin";
  return std::nullopt;
}

bool CommandAllowList::opener_allows(std::string_view url) const {
  auto colon = url.find(':');
  // The URL's own scheme must be well formed, so a leading space or a missing colon is refused
  // before any pattern is tried.
  if (colon == std::string_view::npos || !valid_scheme(url.substr(0, colon))) return false;
  std::string scheme = lower_ascii(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  for (const UrlPattern& pattern : compiled_scope_) {
    // Only the scheme is compared without case; the rest must start with the stored prefix
    // exactly, so "http:/example.com" fails the "//" prefix while "mailto:" matches an empty one.
    if (pattern.scheme == scheme && rest.starts_with(pattern.rest_prefix)) return true;
  }
  return false;
}

CommandAllowList page_command_allow_list() {
  return CommandAllowList(
      {
          "service:event.listen",
          "service:event.unlisten",
          "service:dialog.open",
          "service:opener.open_url",
          "service:window.show",
      },
      {"mailto:*", "tel:*", "http://*", "https://*"});
}

}  // namespace inkforge

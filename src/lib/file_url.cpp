/*
 * Sorts a URL text into one of three results: it failed to parse, it is a file URL with an
 * optional local path, or it belongs to another scheme. parse_url drops tabs and line breaks,
 * trims the ends, reads the scheme and hands file URLs to parse_file_url. Special schemes get
 * their authority checked as a domain, and other schemes only when they start with two slashes.
 * For file URLs the host is lowercased and localhost counts as empty. Only a URL with no host gets
 * a path, which file_path builds by resolving dot segments and then percent decoding.
 */
#include "file_url.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "lib/utf8.hpp"

namespace inkforge {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// These schemes get their authority checked as a domain that needs a host; all others use the
// looser opaque check.
bool is_special(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> kSpecial = {"ftp",   "file", "http",
                                                        "https", "ws",   "wss"};
  return std::find(kSpecial.begin(), kSpecial.end(), scheme) != kSpecial.end();
}

bool forbidden_host_char(char c) {
  // The explicit length of 17 keeps the leading NUL, where a plain conversion from the literal
  // would stop.
  constexpr std::string_view kForbidden = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(c) != std::string_view::npos;
}

bool forbidden_domain_char(char c) {
  auto u = static_cast<unsigned char>(c);
  // Adds control characters up to 0x1F, DEL and '%' to the host set; this is checked on decoded
  // text.
  return forbidden_host_char(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// A port must be digits and fit in 16 bits; an empty port is allowed.
bool valid_port(std::string_view port) {
  unsigned long value = 0;
  for (char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Checked after each digit, so "65536" fails at its last digit and a long run of digits cannot
    // overflow.
    if (value > 65535) return false;
  }
  return true;
}

bool valid_bracketed_host(std::string_view host) {
  // Only the characters are checked: "[::1]" passes, and so would any mix of hex digits, colons
  // and dots, while "[]" is too short.
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
    return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.';
  });
}

// The host of a special URL: a domain after percent decoding, or a bracketed address.
bool valid_domain_host(std::string_view host) {
  if (!host.empty() && host.front() == '[') return valid_bracketed_host(host);
  std::string decoded = percent_decode(host);
  if (!is_valid_utf8(decoded)) return false;
  return std::none_of(decoded.begin(), decoded.end(), forbidden_domain_char);
}

bool valid_opaque_host(std::string_view host) {
  if (!host.empty() && host.front() == '[') return valid_bracketed_host(host);
  return std::none_of(host.begin(), host.end(), forbidden_host_char);
}

// Splits "user:pass@host:port" and checks host and port.
bool valid_authority(std::string_view authority, bool special) {
  // Everything up to the last '@' is user info and is dropped without a check.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  std::size_t bracket_end = authority.rfind(']');
  std::size_t colon = authority.rfind(':');
  // A colon splits off the port only after any ']': "[::1]:8080" splits into "[::1]" and "8080",
  // while in "[::1]" the last colon lies inside the brackets.
  if (colon != std::string_view::npos &&
      (bracket_end == std::string_view::npos || colon > bracket_end)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!valid_port(port)) return false;
  // Special schemes need a host; for other schemes an empty host is allowed unless a port follows
  // it.
  if (special) return !host.empty() && valid_domain_host(host);
  if (host.empty() && !port.empty()) return false;
  return valid_opaque_host(host);
}

bool is_drive_letter(std::string_view segment) {
  return segment.size() == 2 && is_alpha(segment[0]) && (segment[1] == ':' || segment[1] == '|');
}

bool is_single_dot(std::string_view segment) {
  // Dot segments also match in percent-encoded form, in any case, so "%2E" counts as ".".
  return segment == "." || to_lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  std::string s = to_lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// The local path of a file URL's path part ("/a/b/../c.md" and the like).
std::optional<std::string> file_path(std::string_view path) {
  // Leading slashes are stripped. Each segment is then kept, dropped if it is '.', or pops its
  // parent if it is '..': "/a/b/../c.md" becomes "/a/c.md", and ".." at the root pops nothing.
  std::vector<std::string_view> segments;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::size_t start = 0;
  bool trailing_empty = false;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    bool last = slash == std::string_view::npos;
    trailing_empty = false;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end leaves a trailing slash, so "/a/b/." gives "/a/b/".
      trailing_empty = last;
    } else if (is_single_dot(segment)) {
      trailing_empty = last;
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string joined;
  for (std::string_view segment : segments) {
    joined += '/';
    joined += segment;
  }
  // An empty result still becomes "/", as for "/a/..".
  if (trailing_empty || joined.empty()) joined += '/';
  std::string decoded = percent_decode(joined);
  // A path whose decoded form holds a NUL byte gets no local path.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

ParsedUrl parse_file_url(std::string_view rest) {
  // The query and fragment are cut off first, and backslashes count as slashes.
  std::string body(rest.substr(0, rest.find_first_of("?#")));
  std::replace(body.begin(), body.end(), '\\', '/');
  std::string_view view = body;
  std::string host;
  if (view.size() >= 2 && view[0] == '/' && view[1] == '/') {
    view.remove_prefix(2);
    std::size_t end = view.find('/');
    std::string_view authority = view.substr(0, end);
    if (is_drive_letter(authority)) {
      // "file://C:/x" names the drive, not a host called "C:".
      return FileUrl{file_path(body.substr(2))};
    }
    if (!authority.empty() && authority.front() == '[') {
      if (!valid_bracketed_host(authority)) return UrlParseFailed{};
      host = std::string(authority);
    } else {
      std::string decoded = percent_decode(authority);
      if (!is_valid_utf8(decoded) ||
          std::any_of(decoded.begin(), decoded.end(), forbidden_domain_char)) {
        return UrlParseFailed{};
      }
      host = to_lower(decoded);
      // localhost, in any case, counts the same as no host.
      if (host == "localhost") host.clear();
    }
    view = end == std::string_view::npos ? std::string_view() : view.substr(end);
  }
  if (!host.empty()) return FileUrl{std::nullopt};
  return FileUrl{file_path(view)};
}

}  // namespace

ParsedUrl parse_url(std::string_view input) {
  // Tabs and line breaks are dropped anywhere; control characters and blanks at the ends.
  std::string text;
  for (char c : input) {
    // Dropped anywhere, so a line break inside the scheme does not split it.
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  }
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.back())) text.pop_back();
  std::size_t lead = 0;
  while (lead < text.size() && is_c0_or_space(text[lead])) ++lead;
  std::string_view view = std::string_view(text).substr(lead);

  // A scheme must start with a letter, go on with letters, digits, '+', '-' or '.', and end at
  // ':'. "1http:" fails, and so does text with no colon.
  if (view.empty() || !is_alpha(view[0])) return UrlParseFailed{};
  std::size_t i = 1;
  while (i < view.size() && (is_alpha(view[i]) || is_digit(view[i]) || view[i] == '+' ||
                             view[i] == '-' || view[i] == '.')) {
    ++i;
  }
  if (i >= view.size() || view[i] != ':') return UrlParseFailed{};
  std::string scheme = to_lower(view.substr(0, i));
  std::string_view rest = view.substr(i + 1);

  if (scheme == "file") return parse_file_url(rest);

  if (is_special(scheme)) {
    std::size_t skip = 0;
    while (skip < rest.size() && (rest[skip] == '/' || rest[skip] == '\\')) ++skip;
    rest.remove_prefix(skip);
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (!valid_authority(authority, true)) return UrlParseFailed{};
    return OtherSchemeUrl{};
  }
  // Other schemes check an authority only after "//", and a backslash does not end it;
  // "mailto:a@b" is accepted without any check.
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (!valid_authority(authority, false)) return UrlParseFailed{};
  }
  return OtherSchemeUrl{};
}

}  // namespace inkforge

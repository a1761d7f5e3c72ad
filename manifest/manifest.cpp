/*
 * Parses semantic-version text and assembles the application manifest from fixed literals.
 * parse_semantic_version first splits off the build part at the first "+", then the pre-release at
 * the first "-" of what remains. It validates each part with check_identifiers and requires
 * exactly three numeric core fields. build_app_manifest fills in identity, one window, package
 * info, grants, the security policy and the build-time icon. It runs the version literal through
 * the parser, so a malformed literal throws during construction.
 */
#include "manifest.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

#include "lib/app_identity.hpp"

namespace inkforge {
namespace detail {
// Generated at build time by the art tool (default_icon_rgba.cpp in the build folder).
extern const std::array<std::uint8_t, WindowIcon::kSize * WindowIcon::kSize * 4>
    kDefaultWindowIconRgba;
}  // namespace detail

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Rejects empty text, non-digits (which also rules out a sign) and a leading zero on a multi-digit
// number. It also rejects any value that overflows unsigned: "99999999999" makes from_chars report
// an error. The message quotes the whole version text, not just the field.
unsigned parse_number(std::string_view text, std::string_view whole) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0') || error != std::errc() ||
      end != text.data() + text.size()) {
    throw std::runtime_error("invalid version \"" + std::string(whole) + "\"");
  }
  return value;
}

// Dot-separated identifiers; numeric ones in a pre-release must not have leading zeros.
void check_identifiers(std::string_view text, bool numeric_rule, std::string_view whole) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // When no dot remains, substr with npos takes the rest of the text. An empty part, as in
    // "a..b" or after a trailing dot, is invalid.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    bool valid = !part.empty();
    for (char c : part) valid = valid && is_identifier_char(c);
    if (valid && numeric_rule && all_digits(part) && part.size() > 1 && part[0] == '0') {
      valid = false;
    }
    if (!valid) throw std::runtime_error("invalid version \"" + std::string(whole) + "\"");
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

}  // namespace

SemanticVersion parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // The "+" is searched for first, so a "-" inside the build part, as in "1.0.0+a-b", is not read
  // as a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    check_identifiers(version.build, false, text);
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    check_identifiers(version.pre_release, true, text);
    core = core.substr(0, dash);
  }
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos) {
    throw std::runtime_error("invalid version \"" + std::string(text) + "\"");
  }
  version.major = parse_number(core.substr(0, first), text);
  version.minor = parse_number(core.substr(first + 1, second - first - 1), text);
  version.patch = parse_number(core.substr(second + 1), text);
  return version;
}

AppManifest build_app_manifest(AssetBundle bundle) {
  AppManifest m;
  m.product_name = "Scrivlet";
  m.version = "0.1.0";
  m.identifier = std::string(kAppIdentifier);

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Scrivlet \u00B7 Inkforge";
  main.width = 1200;
  main.height = 800;
  main.min_width = 800;
  main.min_height = 500;
  m.windows = {main};

  m.package_info.name = m.product_name;
  m.package_info.version = parse_semantic_version(m.version);
  m.package_info.authors = "you";
  m.package_info.description = "Scrivlet - 个人 Markdown 笔记应用";
  m.package_info.build_name = "inkforge";

  m.allow_list = page_command_allow_list();
  m.security.content_security_policy = std::string(kContentSecurityPolicy);

  WindowIcon icon;
  icon.rgba = detail::kDefaultWindowIconRgba;
  m.default_window_icon = icon;

  m.bundle = std::move(bundle);
  return m;
}

}  // namespace inkforge

#pragma once

// The application's compiled-in description of itself: identity, the one window, the page's
// grants for the shell's own services, the default window icon and the packaged page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_bundle.hpp"

namespace inkforge {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty when there is none
  std::string build;        // empty when there is none
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; throws std::runtime_error for anything else.
SemanticVersion parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string build_name;
};

// 32 x 32 RGBA, rows from the top.
struct WindowIcon {
  static constexpr int kSize = 32;
  std::array<std::uint8_t, kSize * kSize * 4> rgba;
};

// Grants for the shell's own services (event listening, the open dialog, the opener): only
// the window "main", only the packaged page. The system's commands are not subject to it.
class CommandAllowList {
 public:
  CommandAllowList() = default;
  // Compiles the opener's URL patterns ("scheme:rest*"); throws std::runtime_error for one
  // that is not of that form.
  CommandAllowList(std::vector<std::string> operations, std::vector<std::string> opener_scope);

  // `operation` is the service name as the page sends it ("service:dialog.open", ...).
  bool allows(std::string_view operation, std::string_view window_label,
              bool from_packaged_origin) const;
  // Why a call is refused (naming the operation), or nothing when it is allowed.
  std::optional<std::string> refusal(std::string_view operation, std::string_view window_label,
                                     bool from_packaged_origin) const;
  // The opener's scope: "mailto:*", "tel:*", "http://*", "https://*". The scheme compares
  // without regard to case, as URL schemes do.
  bool opener_allows(std::string_view url) const;

  std::vector<std::string> operations;
  std::vector<std::string> opener_scope;
  std::string window_label = "main";

 private:
  struct UrlPattern {
    std::string scheme;       // lower case, without ":"
    std::string rest_prefix;  // what must follow the ":" before the "*"
  };
  std::vector<UrlPattern> compiled_scope_;
};

// The page's grants of this build.
CommandAllowList page_command_allow_list();

// The page's second line of defence, sent with everything the page's origin serves: should
// a note or a reply ever slip markup past the editor, it could run no script of its own, open
// no frame or plugin, reach no other origin and move no base address. Images may come from
// anywhere (a note's remote images are the user's own); style attributes and elements stay
// allowed, since formulas and diagrams are drawn with them.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src * data: blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'";

// The content-security policy above; no prototype freezing, no file scheme, no isolation
// layer, no other headers.
struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  bool isolation = false;
};

struct AppManifest {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecuritySettings security;
  // The page reaches the bridge through its own scripts; the shell injects no global object.
  bool global_bridge_object = false;
  PackageInfo package_info;
  CommandAllowList allow_list;
  std::optional<WindowIcon> default_window_icon;
  AssetBundle bundle;

  const WindowConfig& main_window() const { return windows.front(); }
};

// Pure construction from literals; throws std::runtime_error when a conversion of a literal
// fails (a broken build).
AppManifest build_app_manifest(AssetBundle bundle);

}  // namespace inkforge

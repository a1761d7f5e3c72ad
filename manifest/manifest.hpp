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
};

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
  // `operation` is the service name as the page sends it ("service:dialog.open", ...).
  bool allows(std::string_view operation, std::string_view window_label,
              bool from_packaged_origin) const;
  // The opener's scope: "mailto:*", "tel:*", "http://*", "https://*".
  bool opener_allows(std::string_view url) const;
  std::vector<std::string> operations;
  std::vector<std::string> opener_scope;
};

struct AppManifest {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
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

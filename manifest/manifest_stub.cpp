/*
 * Minimal definitions of the bundle, resolver, allow-list and manifest builder. Every asset
 * lookup, script-hash query and resolution returns nothing, and the opener allows no URL. The
 * manifest carries identity and the one window, but no package info, grants or icon.
 */
#include "manifest.hpp"

// Placeholder until the manifest and the packed page land.
namespace inkforge {

AssetBundle::AssetBundle(std::span<const AssetEntry> entries,
                         std::span<const std::string_view> script_hashes)
    : entries_(entries), script_hashes_(script_hashes) {}
std::optional<std::vector<std::uint8_t>> AssetBundle::look_up(std::string_view) const {
  return std::nullopt;
}
std::vector<std::string> AssetBundle::script_hashes(std::string_view) const { return {}; }
AssetBundle packaged_asset_bundle() { return {}; }
std::optional<ResolvedAsset> resolve_asset(const AssetBundle&, std::string_view) {
  return std::nullopt;
}
// Grants any operation, but only to the window labelled "main" and only from the packaged origin.
bool CommandAllowList::allows(std::string_view, std::string_view label, bool packaged) const {
  return label == "main" && packaged;
}
bool CommandAllowList::opener_allows(std::string_view) const { return false; }
AppManifest build_app_manifest(AssetBundle bundle) {
  AppManifest m;
  m.product_name = "Scrivlet";
  m.version = "0.1.0";
  m.identifier = "com.velmora.inkforge";
  m.windows = {WindowConfig{"main", "index.html", "Scrivlet · Inkforge", 1200, 800, 800, 500}};
  m.bundle = bundle;
  return m;
}

}  // namespace inkforge

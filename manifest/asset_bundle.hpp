#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inkforge {

struct AssetEntry {
  std::string_view key;                // URL path, starting with "/"
  std::span<const std::uint8_t> data;  // one Brotli stream
};

// The constant-time key index the packer computes at build time (hash and displace).
struct AssetKeyIndex {
  std::span<const std::uint32_t> displacements;
  std::span<const std::uint32_t> slots;
};

// The page's files, each stored as one Brotli stream. Immutable; safe from any thread.
class AssetBundle {
 public:
  AssetBundle() = default;
  // Computes the key index itself (bundles assembled at run time, such as in tests).
  AssetBundle(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes);
  // With the index computed at build time for these entries.
  AssetBundle(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes,
              AssetKeyIndex index);

  // The decompressed file, or nothing for a missing key or a damaged stream.
  std::optional<std::vector<std::uint8_t>> look_up(std::string_view key) const;
  std::span<const AssetEntry> list_all() const { return entries_; }
  // The 'sha256-...' texts of every ".js" key in byte order, then the page's inline scripts.
  std::vector<std::string> script_hashes(std::string_view html_key) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
  AssetKeyIndex index_;
  std::shared_ptr<const void> owned_index_;  // keeps a run-time index alive across copies
};

// The bundle compiled into this executable.
AssetBundle packaged_asset_bundle();

struct ResolvedAsset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// What the shell serves for a request path of the page's origin, with the fallbacks to
// ".html", "/index.html" and the index page; nothing when even the index page is missing.
std::optional<ResolvedAsset> resolve_asset(const AssetBundle& bundle, std::string_view path);

}  // namespace inkforge

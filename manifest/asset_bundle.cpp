/*
 * Serves the page's files from an AssetBundle of Brotli streams located through a
 * hash-and-displace key index. One constructor builds that index at run time and keeps its tables
 * alive through a shared pointer; the other takes spans to tables made ahead of time. look_up gets
 * at most one candidate entry per key, confirms the stored key is identical and decompresses its
 * stream. resolve_asset turns a request path into a key, tries it with three fallbacks, and picks
 * a content type from the path asked for and the bytes served.
 */
#include "asset_bundle.hpp"

#include "asset_rules.hpp"

namespace inkforge {

AssetBundle::AssetBundle(std::span<const AssetEntry> entries,
                         std::span<const std::string_view> script_hashes)
    : entries_(entries), script_hashes_(script_hashes) {
  std::vector<std::string_view> keys;
  keys.reserve(entries.size());
  for (const AssetEntry& entry : entries) keys.push_back(entry.key);
  // build_key_index throws on duplicate keys, so such entries never make a bundle.
  auto tables = std::make_shared<assets::KeyIndexTables>(assets::build_key_index(keys));
  // The spans point into the heap tables; moving the shared pointer afterwards does not move them,
  // so the spans stay valid and copies share the same tables.
  index_ = AssetKeyIndex{tables->displacements, tables->slots};
  owned_index_ = std::move(tables);
}

AssetBundle::AssetBundle(std::span<const AssetEntry> entries,
                         std::span<const std::string_view> script_hashes, AssetKeyIndex index)
    : entries_(entries), script_hashes_(script_hashes), index_(index) {}

std::optional<std::vector<std::uint8_t>> AssetBundle::look_up(std::string_view key) const {
  auto candidate = assets::index_candidate(index_.displacements, index_.slots, key);
  // An empty index gives no candidate, and the bounds check covers an index that does not fit
  // these entries.
  if (!candidate || *candidate >= entries_.size()) return std::nullopt;
  const AssetEntry& entry = entries_[*candidate];
  // Length first, then the bytes: only the exact key matches.
  if (entry.key.size() != key.size() || entry.key != key) return std::nullopt;
  // A damaged stream yields nothing here, which resolve_asset treats as a miss and falls back.
  return assets::decompress_stream(entry.data);
}

std::vector<std::string> AssetBundle::script_hashes(std::string_view) const {
  // The index page has no inline scripts, so every page gets the file hashes only.
  return {script_hashes_.begin(), script_hashes_.end()};
}

std::optional<ResolvedAsset> resolve_asset(const AssetBundle& bundle, std::string_view path) {
  // One trailing slash is dropped before decoding, so "/guide/" looks up "/guide" and "//" becomes
  // "/".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = assets::replace_invalid_utf8(assets::percent_decode(path));
  std::string relative;
  if (decoded.empty()) {
    relative = "index.html";
  } else {
    // One leading slash is dropped and one is put back, so "/docs" and "docs" both give the key
    // "/docs".
    relative = decoded.starts_with('/') ? decoded.substr(1) : decoded;
  }
  std::string key = "/" + relative;
  for (char& c : key) {
    // Replacing after decoding makes an encoded backslash act like a plain one too.
    if (c == '\\') c = '/';
  }

  // "/docs" hits "/docs.html", "/guide" hits "/guide/index.html", and a miss or damaged stream
  // ends at "/index.html".
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    auto bytes = bundle.look_up(candidate);
    if (!bytes) continue;
    ResolvedAsset asset;
    // Only HTML answers are repaired as text; other files are served byte for byte.
    if (candidate.ends_with(".html")) {
      std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      std::string text = assets::replace_invalid_utf8(raw);
      asset.bytes.assign(text.begin(), text.end());
    } else {
      asset.bytes = std::move(*bytes);
    }
    // The type follows what was asked for, not the fallback that answered.
    asset.content_type = assets::content_type_for(decoded.empty() ? key : decoded, asset.bytes);
    return asset;
  }
  return std::nullopt;
}

}  // namespace inkforge

#pragma once

// Pieces of the packaged-page rules shared by the library and the build-time packer: the key
// index, stream decoding and content types. No state; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/utf8.hpp"

namespace inkforge::assets {

// Hash-and-displace index over the keys: bucket = hash(key, 0) % buckets, then
// slot = hash(key, displacement[bucket]) % slots, and the slot names the one candidate entry.
std::uint64_t key_hash(std::string_view key, std::uint32_t seed);

struct KeyIndexTables {
  std::vector<std::uint32_t> displacements;  // one per bucket
  std::vector<std::uint32_t> slots;          // entry number per slot
};

// Builds the tables for distinct keys; throws std::runtime_error for duplicate keys.
KeyIndexTables build_key_index(std::span<const std::string_view> keys);

// The candidate entry number for `key` (still to be compared), or nothing for an empty index.
std::optional<std::uint32_t> index_candidate(std::span<const std::uint32_t> displacements,
                                             std::span<const std::uint32_t> slots,
                                             std::string_view key);

// Expands one whole Brotli stream; nothing when it is damaged, truncated or followed by
// stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_stream(std::span<const std::uint8_t> stream);

using inkforge::percent_decode;
using inkforge::replace_invalid_utf8;

// The type a file signature names, or nothing.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);
// The type that the text after the last "." names, or nothing when the table has no row.
std::optional<std::string_view> extension_content_type(std::string_view path);
// The served type: ".svg" first, then the signature, then the extension, else "text/html".
std::string content_type_for(std::string_view request_path, std::span<const std::uint8_t> bytes);

}  // namespace inkforge::assets

/*
 * Holds the helpers behind AssetBundle: a seeded key hash, a hash-and-displace index builder and
 * its lookup, a Brotli stream decoder, and content-type rules. build_key_index groups keys into
 * buckets by the hash with seed 0, then gives each bucket, largest first, the first seed d under
 * which all its keys land in free, distinct slots; index_candidate repeats the same two hashes.
 * decompress_stream feeds the stream in 4096-byte chunks and rejects decoder errors, truncation
 * and trailing bytes. content_type_for tries a ".svg" ending, then leading bytes, then the
 * extension, and otherwise answers text/html.
 */
#include "asset_rules.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace inkforge::assets {

// build_key_index and index_candidate both rely on it, so tables are only valid with this exact
// function.
std::uint64_t key_hash(std::string_view key, std::uint32_t seed) {
  // FNV-1a over the bytes, seeded, then a strong finaliser so that the low bits mix well.
  std::uint64_t h = 14695981039346656037ull ^ (std::uint64_t{seed} * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

KeyIndexTables build_key_index(std::span<const std::string_view> keys) {
  KeyIndexTables tables;
  const std::size_t n = keys.size();
  // No keys gives empty tables, which index_candidate answers with nothing.
  if (n == 0) return tables;
  {
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    // Equal keys hash alike under every seed and could never take distinct slots, so they are
    // refused up front.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      throw std::runtime_error("duplicate asset key");
    }
  }
  // About two keys per bucket: 5 keys give (5 + 1) / 2 = 3 buckets.
  const std::size_t bucket_count = std::max<std::size_t>(1, (n + 1) / 2);
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    buckets[key_hash(keys[i], 0) % bucket_count].push_back(i);
  }
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0u);
  // Large buckets go first while most slots are free; stable_sort keeps equal sizes in bucket
  // order, so the same keys give the same tables.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  // Minimal tables first; a table one slot larger is tried if a bucket finds no displacement.
  for (std::size_t slot_count = n;; ++slot_count) {
    tables.displacements.assign(bucket_count, 0);
    tables.slots.assign(slot_count, std::numeric_limits<std::uint32_t>::max());
    std::vector<bool> used(slot_count, false);
    bool placed_all = true;
    for (std::uint32_t b : order) {
      const auto& members = buckets[b];
      // Buckets are sorted by size, so the first empty one means every later one is empty too.
      if (members.empty()) break;
      bool placed = false;
      std::vector<std::size_t> picked;
      // Seeds 1 to 2^22 - 1 are tried in turn; if none fits, the whole pass restarts with one more
      // slot.
      for (std::uint32_t d = 1; d < (1u << 22) && !placed; ++d) {
        picked.clear();
        bool clash = false;
        for (std::uint32_t member : members) {
          std::size_t slot = key_hash(keys[member], d) % slot_count;
          // A slot clashes if an earlier bucket holds it or another key of this bucket picked it
          // under the same seed.
          if (used[slot] || std::find(picked.begin(), picked.end(), slot) != picked.end()) {
            clash = true;
            break;
          }
          picked.push_back(slot);
        }
        if (clash) continue;
        // Slots are claimed only once every member fits, so a failed seed leaves used unchanged.
        for (std::size_t k = 0; k < members.size(); ++k) {
          used[picked[k]] = true;
          tables.slots[picked[k]] = members[k];
        }
        tables.displacements[b] = d;
        placed = true;
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) break;
  }
  // Free slots point at entry 0; the key comparison rejects them.
  for (auto& slot : tables.slots) {
    if (slot == std::numeric_limits<std::uint32_t>::max()) slot = 0;
  }
  return tables;
}

std::optional<std::uint32_t> index_candidate(std::span<const std::uint32_t> displacements,
                                             std::span<const std::uint32_t> slots,
                                             std::string_view key) {
  if (displacements.empty() || slots.empty()) return std::nullopt;
  // Same steps as the builder: the seed-0 hash picks the bucket's displacement, and the hash with
  // that seed picks the slot. An unknown key still lands on some slot, so callers must compare
  // keys.
  std::uint32_t d = displacements[key_hash(key, 0) % displacements.size()];
  return slots[key_hash(key, d) % slots.size()];
}

std::optional<std::vector<std::uint8_t>> decompress_stream(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kWindow = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The compressed size is only a first guess; out grows as needed.
  out.reserve(stream.size());
  std::array<std::uint8_t, kWindow> window;
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    std::size_t chunk = std::min(kWindow, stream.size() - offset);
    const std::uint8_t* next_in = stream.data() + offset;
    std::size_t avail_in = chunk;
    // Output drains through the 4096-byte window until the decoder stops asking for more room.
    do {
      std::uint8_t* next_out = window.data();
      std::size_t avail_out = window.size();
      result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                             &next_out, nullptr);
      out.insert(out.end(), window.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Only consumed bytes advance offset; what this chunk left unread is offered again in the next
    // one.
    offset += chunk - avail_in;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    // Needs more input: a stream that ends here is truncated.
    if (offset >= stream.size()) return std::nullopt;
  }
  if (offset != stream.size()) return std::nullopt;  // stray bytes after the stream
  return out;
}

namespace {
// The length check comes first, so inputs too short for the signature simply do not match.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view magic) {
  if (bytes.size() < at + magic.size()) return false;
  return std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}
}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
  };
  static constexpr Signature kSignatures[] = {
      {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
      {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
      {0, "GIF87a"sv, "image/gif"},
      {0, "GIF89a"sv, "image/gif"},
      {0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
      {0, "wOFF"sv, "font/woff"},
      {0, "wOF2"sv, "font/woff2"},
      {0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
      {0, "OTTO"sv, "font/otf"},
      {0, "%PDF-"sv, "application/pdf"},
      {0,
       "\x00"
       "asm"sv,
       "application/wasm"},
      {4, "ftyp"sv, "video/mp4"},
  };
  // WebP needs two separate markers, "RIFF" at 0 and "WEBP" at 8, so it is checked apart from the
  // table.
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return "image/webp";
  // The first signature that matches, in table order, decides the type.
  for (const Signature& s : kSignatures) {
    if (starts_with(bytes, s.offset, s.magic)) return s.type;
  }
  return std::nullopt;
}

// Takes the text after the last dot, case-sensitively; "/assets/app-1%2Ejs" has no dot and gets
// nothing.
std::optional<std::string_view> extension_content_type(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view ext = path.substr(dot + 1);
  struct Row {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Row kTable[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const Row& row : kTable) {
    if (row.ext == ext) return row.type;
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view request_path, std::span<const std::uint8_t> bytes) {
  // A ".svg" path wins even over the bytes, so "/missing.svg" answered with the index page is
  // still image/svg+xml.
  if (request_path.ends_with(".svg")) return "image/svg+xml";
  if (auto sniffed = sniff_content_type(bytes)) return std::string(*sniffed);
  if (auto by_name = extension_content_type(request_path)) return std::string(*by_name);
  // Anything unrecognised, such as "/" or "/missing", is served as HTML.
  return "text/html";
}

}  // namespace inkforge::assets

#pragma once

// Turns the built page folder into the packed form compiled into the executable.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkforge::packer {

struct PackedFile {
  std::string key;         // "/" + the path inside the folder
  std::size_t stream = 0;  // index into PackedPage::streams
};

struct PackedPage {
  std::vector<PackedFile> files;                   // sorted by key bytes
  std::vector<std::vector<std::uint8_t>> streams;  // one Brotli stream per distinct content
  std::vector<std::string> script_hashes;          // one per ".js" key, in key order
};

// Reads, checks and compresses every file; throws std::runtime_error naming the file for a
// source map, a type without a content type, a missing "/index.html" or a stream that does not
// decompress to its file.
PackedPage pack_folder(const std::filesystem::path& root);

// The C++ source defining `packaged_asset_bundle()` over `page`.
std::string render_source(const PackedPage& page);

// "'sha256-<base64>'" of the bytes.
std::string script_hash(const std::vector<std::uint8_t>& content);

}  // namespace inkforge::packer

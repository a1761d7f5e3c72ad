#include "page_packer.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "asset_rules.hpp"

namespace fs = std::filesystem;

namespace inkforge::packer {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes compress(const Bytes& content) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) size = content.size() + 1024;
  Bytes out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE,
                             content.size(), content.data(), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A C++ string literal: printable ASCII as is, everything else as three-digit octal escapes
// (which, unlike hex escapes, never swallow the next character).
void write_literal(std::ostream& out, const std::uint8_t* data, std::size_t size,
                   std::size_t line_width = 0) {
  std::size_t column = 0;
  out << '"';
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char c = data[i];
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
      out << static_cast<char>(c);
      column += 1;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out << escape;
      column += 4;
    }
    if (line_width && column >= line_width && i + 1 < size) {
      out << "\"\n\"";
      column = 0;
    }
  }
  out << '"';
}

void write_literal(std::ostream& out, std::string_view text) {
  write_literal(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

std::string script_hash(const Bytes& content) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, content.data(), static_cast<gssize>(content.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string text = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return text;
}

PackedPage pack_folder(const fs::path& root) {
  struct File {
    std::string key;
    Bytes content;
  };
  std::vector<File> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    File file{"/" + fs::relative(item.path(), root).generic_string(), read_all(item.path())};
    if (file.key.ends_with(".map")) {
      throw std::runtime_error("source map in the page build: " + file.key);
    }
    // Every emitted type needs a row of its own: the served fallback "text/html" is right
    // only for HTML.
    bool typed = file.key.ends_with(".svg") || assets::sniff_content_type(file.content) ||
                 assets::extension_content_type(file.key);
    if (!typed) throw std::runtime_error("no content type for " + file.key);
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  if (std::none_of(files.begin(), files.end(),
                   [](const File& f) { return f.key == "/index.html"; })) {
    throw std::runtime_error("the page build has no /index.html");
  }

  PackedPage page;
  // Identical contents share one stream.
  std::vector<const Bytes*> unique;
  std::map<Bytes, std::size_t> seen;
  for (const File& file : files) {
    auto [it, inserted] = seen.emplace(file.content, unique.size());
    if (inserted) unique.push_back(&it->first);
    page.files.push_back(PackedFile{file.key, it->second});
    if (file.key.ends_with(".js")) page.script_hashes.push_back(script_hash(file.content));
  }

  page.streams.resize(unique.size());
  std::vector<std::string> failures(unique.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < unique.size();) {
        try {
          page.streams[i] = compress(*unique[i]);
          auto back = assets::decompress_stream(page.streams[i]);
          if (!back || *back != *unique[i]) failures[i] = "does not decompress to its file";
        } catch (const std::exception& e) {
          failures[i] = e.what();
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (const PackedFile& file : page.files) {
    if (!failures[file.stream].empty()) {
      throw std::runtime_error("packing " + file.key + " failed: " + failures[file.stream]);
    }
  }
  return page;
}

std::string render_source(const PackedPage& page) {
  std::vector<std::size_t> offsets;
  Bytes blob;
  for (const Bytes& stream : page.streams) {
    offsets.push_back(blob.size());
    blob.insert(blob.end(), stream.begin(), stream.end());
  }
  std::vector<std::string_view> keys;
  for (const PackedFile& file : page.files) keys.push_back(file.key);
  auto index = assets::build_key_index(keys);

  std::ostringstream out;
  out << "// Generated from the built page by inkforge_pack_page. Do not edit.\n"
         "#include \"asset_bundle.hpp\"\n\n"
         "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
         "namespace inkforge {\nnamespace {\n\n";
  out << "alignas(16) const unsigned char kStreams[" << blob.size() + 1 << "] =\n";
  write_literal(out, blob.data(), blob.size(), 120);
  out << ";\n\nconst AssetEntry kEntries[" << page.files.size() << "] = {\n";
  for (const PackedFile& file : page.files) {
    out << "    {";
    write_literal(out, file.key);
    out << ", {kStreams + " << offsets[file.stream] << ", " << page.streams[file.stream].size()
        << "}},\n";
  }
  out << "};\n\n";
  if (!page.script_hashes.empty()) {
    out << "const std::string_view kScriptHashes[" << page.script_hashes.size() << "] = {\n";
    for (const std::string& hash : page.script_hashes) {
      out << "    ";
      write_literal(out, hash);
      out << ",\n";
    }
    out << "};\n\n";
  }
  auto write_table = [&](const char* name, const std::vector<std::uint32_t>& values) {
    out << "const std::uint32_t " << name << "[" << values.size() << "] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
      out << (i % 12 == 0 ? "\n    " : " ") << values[i] << ",";
    }
    out << "\n};\n\n";
  };
  write_table("kDisplacements", index.displacements);
  write_table("kSlots", index.slots);
  out << "}  // namespace\n\n"
         "AssetBundle packaged_asset_bundle() {\n"
         "  return AssetBundle(kEntries, "
      << (page.script_hashes.empty() ? "std::span<const std::string_view>()" : "kScriptHashes")
      << ", AssetKeyIndex{kDisplacements, kSlots});\n"
         "}\n\n"
         "}  // namespace inkforge\n";
  return out.str();
}

}  // namespace inkforge::packer

// The application's own icon art, drawn from a few flat shapes: an orange rounded square in
// the brand colour with a folded page and three lines of writing on it.
//
//   make_art icon-source OUTPUT.cpp   the 32 x 32 RGBA default window icon as C++ source
//   make_art all SOURCE_ROOT          rewrites the committed PNG and SVG files of the tree

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kBrand{0xF9, 0x9B, 0x0A};
constexpr Rgb kPage{0xFF, 0xFA, 0xF0};
constexpr Rgb kFold{0xFB, 0xD3, 0x8A};
constexpr Rgb kInk{0x7A, 0x4A, 0x00};

// Geometry in the unit square, y downwards.
constexpr double kCorner = 0.22;
constexpr double kPageLeft = 0.28, kPageRight = 0.72, kPageTop = 0.16, kPageBottom = 0.84;
constexpr double kFoldSize = 0.16;
struct Line {
  double top, bottom, left, right;
};
constexpr Line kLines[] = {
    {0.44, 0.49, 0.36, 0.64},
    {0.56, 0.61, 0.36, 0.64},
    {0.68, 0.73, 0.36, 0.56},
};

bool inside_rounded_square(double x, double y) {
  double cx = x < kCorner ? kCorner : (x > 1 - kCorner ? 1 - kCorner : x);
  double cy = y < kCorner ? kCorner : (y > 1 - kCorner ? 1 - kCorner : y);
  double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= kCorner * kCorner;
}

// The shape under one sample point; nothing (transparent) outside a rounded square.
std::optional<Rgb> sample(double x, double y, bool rounded) {
  if (rounded && !inside_rounded_square(x, y)) return std::nullopt;
  const double fold_x = kPageRight - kFoldSize, fold_y = kPageTop + kFoldSize;
  bool in_page_box = x >= kPageLeft && x <= kPageRight && y >= kPageTop && y <= kPageBottom;
  if (!in_page_box) return kBrand;
  // The corner beyond the fold's diagonal is cut away; the triangle before it is the flap.
  if (x > fold_x && y < fold_y) {
    double beyond = (x - fold_x) - (y - kPageTop);
    if (beyond > 0) return kBrand;
    return kFold;
  }
  for (const Line& line : kLines) {
    if (y >= line.top && y <= line.bottom && x >= line.left && x <= line.right) return kInk;
  }
  return kPage;
}

// RGBA rows from the top, 4 x 4 samples per pixel.
Bytes render(int size, bool rounded) {
  constexpr int kGrid = 4;
  Bytes rgba(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kGrid; ++sy) {
        for (int sx = 0; sx < kGrid; ++sx) {
          double x = (px + (sx + 0.5) / kGrid) / size;
          double y = (py + (sy + 0.5) / kGrid) / size;
          if (auto c = sample(x, y, rounded)) {
            r += c->r;
            g += c->g;
            b += c->b;
            a += 1;
          }
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      if (a > 0) {
        out[0] = static_cast<std::uint8_t>(r / a + 0.5);
        out[1] = static_cast<std::uint8_t>(g / a + 0.5);
        out[2] = static_cast<std::uint8_t>(b / a + 0.5);
      }
      out[3] = static_cast<std::uint8_t>(a * 255 / (kGrid * kGrid) + 0.5);
    }
  }
  return rgba;
}

void put_u32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(Bytes& out, const char type[4], const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Each row with the filter (none, sub or up) that leaves the smallest residues.
Bytes filter_rows(const Bytes& rgba, int size) {
  const std::size_t stride = static_cast<std::size_t>(size) * 4;
  Bytes out;
  out.reserve((stride + 1) * size);
  Bytes candidate[3];
  for (int y = 0; y < size; ++y) {
    const std::uint8_t* row = &rgba[y * stride];
    const std::uint8_t* above = y > 0 ? &rgba[(y - 1) * stride] : nullptr;
    long best_cost = -1;
    int best = 0;
    for (int f = 0; f < 3; ++f) {
      Bytes& c = candidate[f];
      c.assign(stride, 0);
      long cost = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        int left = i >= 4 ? row[i - 4] : 0;
        int up = above ? above[i] : 0;
        int predicted = f == 0 ? 0 : (f == 1 ? left : up);
        c[i] = static_cast<std::uint8_t>(row[i] - predicted);
        cost += c[i] < 128 ? c[i] : 256 - c[i];
      }
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best = f;
      }
    }
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), candidate[best].begin(), candidate[best].end());
  }
  return out;
}

Bytes encode_png(const Bytes& rgba, int size) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_u32(header, static_cast<std::uint32_t>(size));
  put_u32(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  put_chunk(png, "IHDR", header);
  Bytes raw = filter_rows(rgba, size);
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(length);
  if (compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  packed.resize(length);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_png(const fs::path& path, int size, bool rounded) {
  Bytes png = encode_png(render(size, rounded), size);
  write_file(path, std::string(png.begin(), png.end()));
}

std::string hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// The same drawing as vector art, in a 100 x 100 box.
std::string svg(bool rounded, bool with_lines) {
  auto n = [](double v) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", v * 100);
    return std::string(text);
  };
  const double fold_x = kPageRight - kFoldSize, fold_y = kPageTop + kFoldSize;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">\n";
  out += "  <rect width=\"100\" height=\"100\"" +
         (rounded ? " rx=\"" + n(kCorner) + "\"" : std::string()) + " fill=\"" + hex(kBrand) +
         "\"/>\n";
  out += "  <path d=\"M" + n(kPageLeft) + " " + n(kPageTop) + "H" + n(fold_x) + "L" +
         n(kPageRight) + " " + n(fold_y) + "V" + n(kPageBottom) + "H" + n(kPageLeft) +
         "Z\" fill=\"" + hex(kPage) + "\"/>\n";
  out += "  <path d=\"M" + n(fold_x) + " " + n(kPageTop) + "V" + n(fold_y) + "H" + n(kPageRight) +
         "Z\" fill=\"" + hex(kFold) + "\"/>\n";
  if (with_lines) {
    for (const Line& line : kLines) {
      out += "  <rect x=\"" + n(line.left) + "\" y=\"" + n(line.top) + "\" width=\"" +
             n(line.right - line.left) + "\" height=\"" + n(line.bottom - line.top) + "\" fill=\"" +
             hex(kInk) + "\"/>\n";
    }
  }
  out += "</svg>\n";
  return out;
}

void write_icon_source(const fs::path& path) {
  Bytes rgba = render(32, false);
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) throw std::runtime_error("the default window icon must be opaque");
  }
  std::string out =
      "// Generated by make_art. Do not edit.\n"
      "#include <array>\n#include <cstdint>\n\n"
      "namespace inkforge::detail {\n"
      "extern const std::array<std::uint8_t, 4096> kDefaultWindowIconRgba;\n"
      "const std::array<std::uint8_t, 4096> kDefaultWindowIconRgba = {";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out += (i % 16 == 0 ? "\n    " : " ") + std::to_string(rgba[i]) + ",";
  }
  out += "\n};\n}  // namespace inkforge::detail\n";
  write_file(path, out);
}

void write_all(const fs::path& root) {
  for (int size : {16, 24, 32, 48, 64, 256}) {
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    // The same opaque drawing as the window icon, so the 32 x 32 file equals it pixel for pixel.
    write_png(root / "packaging/icons/hicolor" / dir / "apps/com.velmora.inkforge.png", size,
              false);
  }
  write_png(root / "ui/public/app-logo.png", 936, true);
  // Drawn 48px wide in the sidebar: twice that for a screen of two pixels a point, and no
  // more, since the page decodes and scales it down at every start.
  write_png(root / "ui/public/logo.png", 96, true);
  write_png(root / "ui/public/app-logo-original.png", 936, false);
  write_file(root / "ui/public/icon.svg", svg(true, true));
  write_file(root / "ui/public/favicon.svg", svg(false, false));
}

}  // namespace

int main(int argc, char** argv) try {
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "icon-source") {
    write_icon_source(argv[2]);
  } else if (argc == 3 && mode == "all") {
    write_all(argv[2]);
  } else {
    std::cerr << "usage: make_art icon-source OUTPUT.cpp | make_art all SOURCE_ROOT\n";
    return 2;
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "make_art: " << e.what() << "\n";
  return 1;
}

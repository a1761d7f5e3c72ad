/*
 * Tests of the manifest builder, the version parser and the default window icon. The identity test
 * pins every literal the builder sets, including the title's non-ASCII character as UTF-8 bytes
 * and the full security-policy text. The icon test loads the installed 32 x 32 launcher PNG
 * through gdk-pixbuf and compares it row by row with the compiled-in pixels.
 */
#include "manifest.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace inkforge {
namespace {

TEST(AppManifest, IdentityWindowAndPackage) {
  AppManifest m = build_app_manifest(AssetBundle());
  EXPECT_EQ(m.product_name, "Scrivlet");
  EXPECT_EQ(m.version, "0.1.0");
  EXPECT_EQ(m.identifier, "com.velmora.inkforge");
  ASSERT_EQ(m.windows.size(), 1u);
  const WindowConfig& w = m.main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Scrivlet \xC2\xB7 Inkforge");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 500);

  const PackageInfo& p = m.package_info;
  EXPECT_EQ(p.name, "Scrivlet");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.patch, 0u);
  EXPECT_EQ(p.version.pre_release, "");
  EXPECT_EQ(p.version.build, "");
  EXPECT_EQ(p.authors, "you");
  EXPECT_EQ(p.description, "Scrivlet - 个人 Markdown 笔记应用");
  EXPECT_EQ(p.build_name, "inkforge");

  EXPECT_EQ(m.security.content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src * data: blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
            "base-uri 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'");
  EXPECT_FALSE(m.global_bridge_object);
}

TEST(SemanticVersion, Parses) {
  struct Case {
    const char* text;
    unsigned major, minor, patch;
    const char* pre;
    const char* build;
  } cases[] = {
      {"0.1.0", 0, 1, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0+build.7", 1, 0, 0, "", "build.7"},
      {"1.0.0-rc-1+0017", 1, 0, 0, "rc-1", "0017"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SemanticVersion v = parse_semantic_version(c.text);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.patch, c.patch);
    EXPECT_EQ(v.pre_release, c.pre);
    EXPECT_EQ(v.build, c.build);
  }
}

// Every rejection must throw std::runtime_error with a message quoting the whole input. The cases
// cover too few or too many fields, a leading zero in the core or in a numeric pre-release, an
// empty pre-release or build, an empty identifier, a leading sign, a trailing space and overflow.
TEST(SemanticVersion, RejectsMalformedText) {
  const char* cases[] = {"",         "0.1",    "0.1.0.0",    "01.1.0", "0.1.x",  "0.1.0-",
                         "0.1.0-01", "0.1.0+", "0.1.0-a..b", "-1.0.0", "0.1.0 ", "99999999999.0.0"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      parse_semantic_version(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("invalid version \"") + text + "\"");
    }
  }
}

TEST(DefaultWindowIcon, OpaqueAndEqualToTheInstalledIcon) {
  AppManifest m = build_app_manifest(AssetBundle());
  ASSERT_TRUE(m.default_window_icon.has_value());
  const auto& rgba = m.default_window_icon->rgba;
  // 32 x 32 pixels times 4 channels gives 4096 bytes. Every fourth byte from index 3 is alpha and
  // must be 255.
  ASSERT_EQ(rgba.size(), 4096u);
  for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;

  // The launcher's 32 x 32 icon shows the very same pixels.
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(
      INKFORGE_SOURCE_DIR "/packaging/icons/hicolor/32x32/apps/com.velmora.inkforge.png", &error);
  ASSERT_NE(pixbuf, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), 32);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // The pixbuf's row stride can be wider than 32 x 4 = 128 bytes, so each file row is addressed by
  // stride. The icon array is packed tightly at 128 bytes a row.
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < 32; ++y) {
    ASSERT_EQ(std::memcmp(pixels + y * stride, rgba.data() + y * 128, 128), 0) << "row " << y;
  }
  g_object_unref(pixbuf);
}

}  // namespace
}  // namespace inkforge

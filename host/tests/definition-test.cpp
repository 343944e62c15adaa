// The application definition, its identity files and the bridge script's building blocks.
#include "core/bridge_script.h"
#include "core/definition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessera {
// Every test builds its definition from this one shared table, and IdentityAndWindow checks that
// the definition points at this very table by comparing addresses.
const AssetTable& fixture_assets();
}

namespace {

namespace fs = std::filesystem;

TEST(Definition, IdentityAndWindow) {
  const auto d = tessera::build_definition(tessera::fixture_assets());
  EXPECT_EQ(d.identity.product_name, "PDF Tessera");
  EXPECT_EQ(d.identity.version, "0.1.0");
  EXPECT_EQ(d.identity.package_name, "pdf-tessera");
  EXPECT_EQ(d.identity.description, "PDF Tessera \u2014 split and reorganize PDFs");
  EXPECT_EQ(d.window.label, "main");
  EXPECT_EQ(d.window.title, "PDF Tessera");
  EXPECT_EQ(d.window.entry, "index.html");
  // Comparing the two dimensions as a pair makes a failure print both numbers together, for
  // example (1280, 820) against what was built.
  EXPECT_EQ(std::pair(d.window.width, d.window.height), std::pair(1280, 820));
  EXPECT_EQ(std::pair(d.window.min_width, d.window.min_height), std::pair(900, 600));
  EXPECT_TRUE(d.window.resizable && d.window.decorations && d.window.visible && d.window.file_drop);
  EXPECT_FALSE(d.window.maximized || d.window.fullscreen || d.window.always_on_top || d.window.devtools);
  EXPECT_TRUE(d.security.content_security_policy.empty());
  EXPECT_EQ(d.assets, &tessera::fixture_assets());
  EXPECT_EQ(d.entry_url(), "tessera://app/");
}

TEST(Definition, IconFilesExistWithTheirSizes) {
  const auto d = tessera::build_definition(tessera::fixture_assets());
  const std::pair<std::string_view, unsigned> pngs[] = {
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d.identity.icon_files[i], pngs[i].first);
    // Icon paths in the definition are relative, so they are resolved against TESSERA_HOST_DIR to
    // reach the files on disk.
    std::ifstream in(fs::path(TESSERA_HOST_DIR) / std::string(pngs[i].first), std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // Stops this test if the file is missing or shorter than the 24 bytes needed to reach the
    // width field.
    ASSERT_TRUE(in) << pngs[i].first;
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so the big-endian width sits in bytes 16 to 19; bytes 00 00 01 00 give 256 for the @2x icon.
    const unsigned width = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    EXPECT_EQ(width, pngs[i].second) << pngs[i].first;
  }
  EXPECT_EQ(d.identity.icon_files[3], "icons/icon.ico");
  EXPECT_TRUE(fs::exists(fs::path(TESSERA_HOST_DIR) / "icons/icon.ico"));

  // 1024 bytes are 256 RGBA pixels of four bytes each.
  ASSERT_EQ(d.window_icon_rgba.size(), 1024u);
  int opaque = 0;
  // Starting at index 3 and stepping by 4 visits only the alpha byte of each pixel, counting the
  // fully opaque ones.
  for (std::size_t i = 3; i < 1024; i += 4) opaque += d.window_icon_rgba[i] == 255;
  EXPECT_GT(opaque, 50);  // a drawn mark, not an empty image
}

TEST(Definition, AppUriIsExactlyTheOwnOrigin) {
  const auto d = tessera::build_definition(tessera::fixture_assets());
  // Scheme and host match regardless of case, and any path under the root is accepted.
  for (const char* uri : {"tessera://app/", "tessera://app/index.html", "TESSERA://APP/vendor/x.js"}) {
    EXPECT_TRUE(d.is_app_uri(uri)) << uri;
  }
  // Rejected cases: no trailing slash, hosts that merely start with or contain "app", "app" as a
  // path under another host, another scheme, the app URI nested inside a file URI, and the empty
  // string.
  for (const char* uri : {"tessera://app", "tessera://app.evil/", "tessera://appx/", "tessera://evil/app/",
                          "https://app/", "file:///tessera://app/", "about:blank", "data:text/html,x", ""}) {
    EXPECT_FALSE(d.is_app_uri(uri)) << uri;
  }
}

TEST(BridgeScript, CarriesTheRunsTokenAndGuardsTheOrigin) {
  const auto a = tessera::build_definition(tessera::fixture_assets());
  const auto b = tessera::build_definition(tessera::fixture_assets());
  EXPECT_EQ(a.bridge_token.size(), 32u);
  // Two builds in one process get different tokens, so the token is generated on each build rather
  // than fixed.
  EXPECT_NE(a.bridge_token, b.bridge_token);
  EXPECT_NE(a.bridge_script.find("\"" + a.bridge_token + "\""), std::string::npos);
  // The origin the script compares against has no trailing slash, unlike the entry URL.
  EXPECT_NE(a.bridge_script.find("!== \"tessera://app\") return;"), std::string::npos);
  EXPECT_EQ(a.bridge_script.find('@'), std::string::npos);  // every placeholder filled
}

TEST(BridgeScript, JsonPieces) {
  EXPECT_EQ(tessera::json_string("a\"b\\c\n\x01/é"), "\"a\\\"b\\\\c\\n\\u0001/é\"");
  EXPECT_EQ(tessera::json_string_list({}), "[]");
  EXPECT_EQ(tessera::json_string_list({"/tmp/a b.pdf", "/x\"y"}), "[\"/tmp/a b.pdf\",\"/x\\\"y\"]");
  EXPECT_EQ(tessera::json_event("file-drop", "{\"paths\":[]}"), "{\"event\":\"file-drop\",\"payload\":{\"paths\":[]}}");
}

TEST(BridgeScript, FilterPatternsIgnoreCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"pdf", "*.[pP][dD][fF]"}, {"JSON", "*.[jJ][sS][oO][nN]"}, {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp3", "*.[mM][pP]3"},    {"*", "*"},                       {"a*b", "*.[aA][*][bB]"},
  };
  // Each letter becomes a bracket of both cases, digits and dots stay literal, and "*." is
  // prefixed; a lone "*" stays a wildcard, but a '*' inside an extension is bracketed so it
  // matches only itself.
  for (const auto& [ext, pattern] : cases) EXPECT_EQ(tessera::extension_pattern(ext), pattern) << ext;
}

}  // namespace

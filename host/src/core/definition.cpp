/*
 * Builds the fixed application definition and answers whether a URI belongs to the app's origin.
 * build_definition fills the settings with literals, then derives the bridge token and bridge
 * script. The script depends on the scheme and host, so they are set before it.
 */
#include "core/definition.h"

#include "core/bridge_script.h"

#include <cctype>

namespace tessera {

namespace {

// Embedded at build time; the assertion below stops the build unless the data is exactly 16 × 16 ×
// 4 bytes.
constexpr unsigned char kWindowIcon[] = {
#include "core/window_icon.inc"
};
static_assert(sizeof kWindowIcon == 16 * 16 * 4, "the window icon is 16 x 16 RGBA");

}  // namespace

std::span<const unsigned char> window_icon_rgba() { return kWindowIcon; }

bool AppDefinition::is_app_uri(std::string_view uri) const {
  const std::string prefix = origin() + "/";
  if (uri.size() < prefix.size()) return false;
  // Scheme and host compare without case, as URLs do; WebKit hands them over lower-cased anyway.
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
  }
  return true;
}

AppDefinition build_definition(const AssetTable& assets) {
  AppDefinition d;
  d.identity = Identity{
      .product_name = "PDF Tessera",
      .version = "0.1.0",
      .identifier = "app.tessera.PdfTessera",
      .package_name = "pdf-tessera",
      .description = "PDF Tessera \u2014 split and reorganize PDFs",
      .authors = "",
      .company = "ruvezorare",
      .icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"},
  };
  d.window = WindowSettings{
      .label = "main",
      .entry = "index.html",
      .title = "PDF Tessera",
      .width = 1280, .height = 820,
      .min_width = 900, .min_height = 600,
      .resizable = true, .maximizable = true, .minimizable = true, .closable = true,
      .decorations = true, .visible = true, .focus = true,
      .maximized = false, .fullscreen = false, .always_on_top = false,
      .file_drop = true,
      .zoom_shortcuts = false,
      .devtools = false,
  };
  d.security = SecuritySettings{.content_security_policy = "", .freeze_prototype = false, .local_file_scheme = false};
  d.scheme = "tessera";
  d.host = "app";
  // Only the address is kept, so the table must outlive the definition.
  d.assets = &assets;
  d.bridge_token = make_bridge_token();
  // Reads the token and d.origin(), so it must follow the token and the scheme and host
  // assignments.
  d.bridge_script = bridge_script(d.bridge_token, d.origin());
  d.window_icon_rgba = window_icon_rgba();
  d.window_icon_size = 16;
  return d;
}

}  // namespace tessera

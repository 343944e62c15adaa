// The application definition: who the program is, the one window it opens, the security
// settings the page runs under, the built-in assets and the bridge. Fixed at build time,
// built once at start-up and read-only afterwards. Every back end reads its identity here.
#pragma once

#include "core/assets.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace tessera {

struct Identity {
  std::string_view product_name;   // window and message texts
  std::string_view version;
  std::string_view identifier;     // reverse-domain, unique application id (data folder, desktop id)
  std::string_view package_name;
  std::string_view description;
  std::string_view authors;
  std::string_view company;        // version record of a Windows build
  std::array<std::string_view, 4> icon_files;  // relative to host/, in this order
};

struct WindowSettings {
  std::string_view label;
  std::string_view entry;          // entry document, served from the assets
  std::string_view title;
  int width, height;               // initial inner size, logical pixels
  int min_width, min_height;
  bool resizable, maximizable, minimizable, closable;
  bool decorations, visible, focus;
  bool maximized, fullscreen, always_on_top;
  bool file_drop;                  // system drops become the "file-drop" event
  bool zoom_shortcuts;
  bool devtools;
};

struct SecuritySettings {
  std::string_view content_security_policy;  // empty: none sent, inline code runs as is
  bool freeze_prototype;
  bool local_file_scheme;                    // serving arbitrary local files to the page
};

struct AppDefinition {
  Identity identity;
  WindowSettings window;
  SecuritySettings security;
  std::string_view scheme;         // the page's origin is <scheme>://<host>
  std::string_view host;
  const AssetTable* assets;
  std::string bridge_script;       // injected at document start into documents of the origin
  std::string bridge_token;        // proves a bridge message came from that script
  std::span<const unsigned char> window_icon_rgba;  // 16 x 16, 8-bit RGBA
  int window_icon_size;

  std::string origin() const { return std::string(scheme) + "://" + std::string(host); }
  std::string entry_url() const { return origin() + "/"; }
  // True when the URI belongs to the app's own origin ("tessera://app/..." exactly).
  bool is_app_uri(std::string_view uri) const;
};

// Builds the definition around the page's asset table (builtin_assets() in the program); the
// bridge token is drawn fresh for each run.
AppDefinition build_definition(const AssetTable& assets);

// The built-in 16 x 16 window icon, 1,024 bytes.
std::span<const unsigned char> window_icon_rgba();

}  // namespace tessera

/*
 * Decides whether the page may call a host operation and words the refusal it gets otherwise.
 * check_permission looks the name up in one fixed table of grants and then requires the calling
 * window to be the main window. refusal_message turns the resulting verdict into the page's error
 * text. granted_operations exposes that same table.
 */
#include "core/permissions.h"

#include <algorithm>
#include <array>

namespace tessera {

namespace {

// The default grant of each built-in host area, plus the three dialog operations. Nothing
// here changes the window's size, position or state, creates windows or web views, or
// touches the file system.
constexpr std::array<std::string_view, 95> kGranted = {
    // Dialogs (3)
    "dialog:message", "dialog:open", "dialog:save",
    // Events (4)
    "event:listen", "event:unlisten", "event:emit", "event:emit-to",
    // Application (8)
    "app:name", "app:version", "app:identifier", "app:bundle-type", "app:framework-version",
    "app:supports-multiple-windows", "app:register-listener", "app:remove-listener",
    // Window queries (28)
    "window:list", "window:title", "window:theme", "window:scale-factor",
    "window:inner-position", "window:outer-position", "window:inner-size", "window:outer-size",
    "window:current-monitor", "window:primary-monitor", "window:available-monitors",
    "window:monitor-from-point", "window:cursor-position",
    "window:is-always-on-top", "window:is-closable", "window:is-decorated", "window:is-enabled",
    "window:is-focused", "window:is-fullscreen", "window:is-maximizable", "window:is-maximized",
    "window:is-minimizable", "window:is-minimized", "window:is-resizable", "window:is-visible",
    "window:toggle-maximize", "window:activity-name", "window:scene-identifier",
    // Web-view queries (4)
    "webview:list", "webview:position", "webview:size", "webview:toggle-devtools",
    // Paths (8)
    "path:join", "path:normalize", "path:resolve", "path:basename", "path:dirname",
    "path:extname", "path:is-absolute", "path:resolve-directory",
    // Images (5)
    "image:from-rgba", "image:from-bytes", "image:from-path", "image:rgba", "image:size",
    // Menus (22)
    "menu:new", "menu:create-default", "menu:get", "menu:items", "menu:append", "menu:prepend",
    "menu:insert", "menu:remove", "menu:remove-at", "menu:text", "menu:set-text",
    "menu:is-enabled", "menu:set-enabled", "menu:is-checked", "menu:set-checked",
    "menu:set-accelerator", "menu:set-icon", "menu:popup", "menu:set-as-app-menu",
    "menu:set-as-window-menu", "menu:set-as-help-menu", "menu:set-as-windows-menu",
    // Tray icon (12)
    "tray:new", "tray:get-by-id", "tray:remove-by-id", "tray:set-icon",
    "tray:set-icon-as-template", "tray:set-icon-with-as-template", "tray:set-menu",
    "tray:set-show-menu-on-left-click", "tray:set-temp-dir-path", "tray:set-title",
    "tray:set-tooltip", "tray:set-visible",
    // Handles (1)
    "resources:close",
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const std::string_view> granted_operations() { return kGranted; }

// The name test comes first, so an unlisted operation from any window reports unknown_operation,
// never window_not_allowed. The lookup is a linear scan over the table, exact and case-sensitive.
Permission check_permission(std::string_view operation, std::string_view window_label) {
  if (std::find(kGranted.begin(), kGranted.end(), operation) == kGranted.end()) {
    return Permission::unknown_operation;
  }
  // The label must equal "main" exactly; a listed operation such as "window:title" called from a
  // window labelled "popup" or "Main" is refused.
  if (window_label != kMainWindowLabel) return Permission::window_not_allowed;
  return Permission::granted;
}

// For example, "fs:read" with unknown_operation reads "operation fs:read is not allowed", while
// "window:title" from "popup" with window_not_allowed reads "operation window:title is not allowed
// for window "popup"".
std::string refusal_message(std::string_view operation, std::string_view window_label, Permission why) {
  switch (why) {
    case Permission::unknown_operation:
      return "operation " + std::string(operation) + " is not allowed";
    case Permission::window_not_allowed:
      return "operation " + std::string(operation) + " is not allowed for window \"" + std::string(window_label) + "\"";
    case Permission::granted:
      break;
  }
  // A granted verdict has nothing to refuse, so it yields an empty string.
  return {};
}

}  // namespace tessera

// The fixed list of host operations the page may call through the bridge, and the check
// every bridge operation other than the program's own commands goes through.
// Names follow "area:operation".
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessera {

// The only window the grants apply to.
inline constexpr std::string_view kMainWindowLabel = "main";

// Every granted operation (95), grouped by area in the order the areas are listed.
std::span<const std::string_view> granted_operations();

enum class Permission { granted, unknown_operation, window_not_allowed };

Permission check_permission(std::string_view operation, std::string_view window_label);

// The error text the page receives for a refused operation.
std::string refusal_message(std::string_view operation, std::string_view window_label, Permission why);

}  // namespace tessera

// The script that installs window.__TESSERA__ at the start of every document of the app's
// origin, and the small JSON pieces the host uses to answer it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessera {

// Name of the script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "tessera";

// A fresh random token (32 hex digits). Only the injected script knows it; a message without
// it did not come from the bridge and is refused.
std::string make_bridge_token();

// The bridge script for one run. `origin` is "scheme://host"; the script installs nothing
// in a document of any other origin.
std::string bridge_script(std::string_view token, std::string_view origin);

// JSON text of a string (quotes and escapes), of a list of strings, and of the event message
// the bridge's dispatcher takes: {"event": name, "payload": <payload_json>}.
std::string json_string(std::string_view s);
std::string json_string_list(const std::vector<std::string>& items);
std::string json_event(std::string_view event, std::string_view payload_json);

// "pdf" -> "*.[pP][dD][fF]": file choosers match patterns with case, file names do not.
std::string extension_pattern(std::string_view extension);

}  // namespace tessera

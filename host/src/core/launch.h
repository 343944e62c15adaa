// Handing an address to the desktop's default handler for it.
#pragma once

#include <optional>
#include <string>

namespace tessera {

// Starts the desktop's opener (xdg-open, found on PATH) with url as its one argument, without
// a shell, and answers as soon as it has been started, without waiting for it to finish.
// Answers nothing, or the system's error text when it could not be started.
std::optional<std::string> open_with_default_handler(const std::string& url);

}  // namespace tessera

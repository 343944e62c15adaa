// Builds the application definition on a short-lived thread with an 8 MiB stack.
#pragma once

#include "core/definition.h"

#include <memory>
#include <string>

namespace tessera {

inline constexpr std::size_t kDefinitionStackSize = 8u * 1024u * 1024u;

// The definition, or nullptr with `error` set to the system's description when the thread
// cannot be created. The calling thread waits for the definition thread to finish.
std::unique_ptr<AppDefinition> build_on_definition_thread(std::string& error);

}  // namespace tessera

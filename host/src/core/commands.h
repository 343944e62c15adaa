// The program's own commands, answered for the page through the bridge.
// Platform-free: the back end turns the page's argument record into CommandArgs and the
// reply into the page's resolved value or rejection.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessera {

// Named arguments of one call. A name that is present with a value that is not a string
// maps to std::nullopt, so "missing" and "not a string" can both be reported.
struct CommandArgs {
  std::map<std::string, std::optional<std::string>, std::less<>> values;
};

// Either a value (std::nullopt: the page receives null) or one error text.
struct CommandReply {
  bool ok = true;
  std::optional<std::string> value;
  std::string error;

  static CommandReply success(std::optional<std::string> v = std::nullopt) { return {true, std::move(v), {}}; }
  static CommandReply failure(std::string e) { return {false, std::nullopt, std::move(e)}; }
};

// Runs one command to completion on the calling thread. Never throws.
CommandReply run_command(std::string_view name, const CommandArgs& args);

}  // namespace tessera

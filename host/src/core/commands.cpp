// The five commands. Each reads its arguments in the order of its table row, does one
// whole-file operation and keeps nothing: no cache, no file left open.
#include "core/commands.h"

#include <array>
#include <exception>
#include <new>
#include <stdexcept>

#include "core/base64.h"
#include "core/fileio.h"
#include "core/launch.h"
#include "core/utf8.h"

namespace tessera {
namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kOutOfMemory = "out of memory";

// The arguments of one command, in the order they are read.
using Args = std::array<const std::string*, 2>;

CommandReply fail_or_succeed(std::optional<std::string> error) {
  return error ? CommandReply::failure(std::move(*error)) : CommandReply::success();
}

CommandReply read_text(const Args& a) {
  std::string text;
  if (auto error = read_file(*a[0], text)) return CommandReply::failure(std::move(*error));
  if (!is_valid_utf8(text)) return CommandReply::failure(kNotUtf8);
  return CommandReply::success(std::move(text));
}

CommandReply write_text(const Args& a) { return fail_or_succeed(write_file(*a[0], *a[1])); }

CommandReply read_binary(const Args& a) {
  std::string bytes;
  if (auto error = read_file(*a[0], bytes)) return CommandReply::failure(std::move(*error));
  std::string text = base64::encode(bytes);
  bytes = std::string();  // the bytes and their text need not outlive each other
  return CommandReply::success(std::move(text));
}

CommandReply write_binary(const Args& a) {
  std::string bytes;
  if (auto error = base64::decode(*a[1], bytes)) return CommandReply::failure(std::move(*error));
  return fail_or_succeed(write_file(*a[0], bytes));
}

CommandReply open_url(const Args& a) { return fail_or_succeed(open_with_default_handler(*a[0])); }

struct Command {
  std::string_view name;
  std::array<std::string_view, 2> params;  // unused places are empty
  CommandReply (*run)(const Args&);
};

constexpr std::array<Command, 5> kCommands{{
    {"read_text", {"path", ""}, read_text},
    {"write_text", {"path", "contents"}, write_text},
    {"read_binary", {"path", ""}, read_binary},
    {"write_binary", {"path", "b64"}, write_binary},
    {"open_url", {"url", ""}, open_url},
}};

CommandReply dispatch(std::string_view name, const CommandArgs& args) {
  const Command* command = nullptr;
  for (const auto& c : kCommands) {
    if (c.name == name) command = &c;
  }
  if (command == nullptr) return CommandReply::failure("command " + std::string(name) + " not found");

  Args values{};
  for (std::size_t i = 0; i < command->params.size() && !command->params[i].empty(); ++i) {
    const std::string_view param = command->params[i];
    const auto it = args.values.find(param);
    const std::string where = " of command " + std::string(command->name);
    if (it == args.values.end()) {
      return CommandReply::failure("missing required argument " + std::string(param) + where);
    }
    if (!it->second) {
      return CommandReply::failure("invalid argument " + std::string(param) + where + ": expected a string");
    }
    values[i] = &*it->second;
  }
  return command->run(values);
}

}  // namespace

CommandReply run_command(std::string_view name, const CommandArgs& args) {
  // The one place where failures become the page's error text: nothing escapes to the caller,
  // which is a GLib callback.
  try {
    return dispatch(name, args);
  } catch (const std::bad_alloc&) {
    return CommandReply::failure(kOutOfMemory);
  } catch (const std::length_error&) {
    return CommandReply::failure(kOutOfMemory);
  } catch (const std::exception& e) {
    return CommandReply::failure(e.what());
  } catch (...) {
    return CommandReply::failure("unexpected failure");
  }
}

}  // namespace tessera

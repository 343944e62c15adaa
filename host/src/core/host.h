// What start-up needs from a platform back end: a window holding a web view, an event loop,
// the bridge, the native dialogs and system file drops. The GTK back end (src/gtk) is one;
// another platform adds its own implementation of this interface.
#pragma once

#include "core/commands.h"
#include "core/definition.h"

#include <string>
#include <string_view>

namespace tessera {

using CommandHandler = CommandReply (*)(std::string_view name, const CommandArgs& args);

class Host {
 public:
  virtual ~Host() = default;

  // The native dialog facility: open files, open folder, save file.
  virtual void register_dialogs() = 0;
  // Answers the bridge's command calls, on the main thread.
  virtual void register_command_handler(CommandHandler handler) = 0;
  // Creates the event loop, the window and its web view from the definition and starts loading
  // the entry document. Answers the platform's description of a failure, or "" on success.
  virtual std::string build(const AppDefinition& definition) = 0;
  // Runs the event loop until the last window closes.
  virtual void run() = 0;
};

}  // namespace tessera

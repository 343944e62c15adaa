// Start-up: assembles the host from the dialog facility, the command handler and the
// application definition, then runs the window event loop until the window closes.
//
// The shipped program takes no options and ignores its arguments. The test build
// (TESSERA_AUTOMATION) lets WebKitWebDriver drive it when started with --automation.
#include "core/commands.h"
#include "core/definition.h"
#include "gtk/gtk_host.h"
#include "main/definition_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TESSERA_AUTOMATION
#include "gtk/automation.h"
#endif

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

tessera::gtk::AutomationHook automation_hook([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef TESSERA_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return tessera::gtk::allow_automation;
  }
#endif
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // 1. The host, with the platform's default settings.
  auto host = tessera::gtk::make_host(automation_hook(argc, argv));
  // 2. The native dialog facility.
  host->register_dialogs();
  // 3. The command handler: read_text, write_text, read_binary, write_binary, open_url.
  host->register_command_handler(tessera::run_command);
  // 4. The definition, built on its own thread with an 8 MiB stack while this thread waits.
  std::string error;
  auto definition = tessera::build_on_definition_thread(error);
  if (!definition) fatal("unable to create thread with 8MiB stack: " + error);
  // 5. The window, its web view and the bridge, from the definition.
  if (auto failure = host->build(*definition); !failure.empty()) fatal("error while running PDF Tessera: " + failure);
  // 6. The event loop, until the last window closes.
  host->run();
  return 0;
}

// The GTK 3 + WebKitGTK 4.1 back end of the host.
#pragma once

#include "core/host.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace tessera::gtk {

// Lets WebKitWebDriver drive the window. Only the test build passes one; with it the web view
// is created as controlled by automation.
using AutomationHook = void (*)(WebKitWebContext* context, WebKitWebView* view, const AppDefinition& definition);

std::unique_ptr<Host> make_host(AutomationHook automation = nullptr);

}  // namespace tessera::gtk

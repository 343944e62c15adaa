// WebDriver support for the test build.
#pragma once

#include "core/definition.h"

#include <webkit2/webkit2.h>

namespace tessera::gtk {

// The browserName a WebDriver client asks for.
inline constexpr const char* kAutomationBrowserName = "pdf-tessera";

void allow_automation(WebKitWebContext* context, WebKitWebView* view, const AppDefinition& definition);

}  // namespace tessera::gtk

// Reading the page's bridge messages (JSCValue) into plain C++ values, and building replies.
#pragma once

#include "core/commands.h"

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <vector>

namespace tessera::gtk {

// Property of an object as a string; nothing when absent or not a string.
std::optional<std::string> js_string_property(JSCValue* object, const char* name);
// Property as a boolean; `fallback` when absent or not a boolean.
bool js_bool_property(JSCValue* object, const char* name, bool fallback = false);
// Property (an array) as a list of values; empty when absent or not an array.
std::vector<JSCValue*> js_array_property(JSCValue* object, const char* name);  // caller unrefs
// Property as JSON text ("null" when absent).
std::string js_json_property(JSCValue* object, const char* name);

// The command's argument record: every own property; values that are not strings map to
// std::nullopt so the handler can say which argument is wrong.
CommandArgs js_command_args(JSCValue* args);

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
std::vector<DialogFilter> js_dialog_filters(JSCValue* options);

}  // namespace tessera::gtk

/*
 * Reads values out of the page's bridge messages into strings, booleans, JSON text, command
 * arguments and dialog filters. Every reader starts with property(), which gives an empty handle
 * for a null object, a non-object or a missing name, so a malformed message falls back to nullopt,
 * a fallback, an empty list or "null" rather than failing. Handles from property() are released
 * automatically. js_array_property is the exception: it hands each element back as a raw
 * reference, which the caller must unref, as js_dialog_filters does.
 */
#include "gtk/js_values.h"

#include "gtk/gobject_ptr.h"

namespace tessera::gtk {

namespace {

GObjectPtr<JSCValue> property(JSCValue* object, const char* name) {
  // has_property is checked first, so a missing name comes back as an empty handle rather than as
  // a value that still needs testing.
  if (!object || !jsc_value_is_object(object) || !jsc_value_object_has_property(object, name)) return {};
  return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

// As bytes rather than a C string: a string holding U+0000 arrives whole instead of cut short
// (a path cut there would name another file), and a large argument (write_binary's Base64
// text) is not scanned once more for its end.
std::string to_std(JSCValue* v) {
  GBytes* bytes = jsc_value_to_string_as_bytes(v);
  // A failed conversion gives an empty string, which callers cannot tell apart from "".
  if (!bytes) return std::string();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out = data ? std::string(data, size) : std::string();
  g_bytes_unref(bytes);
  return out;
}

}  // namespace

std::optional<std::string> js_string_property(JSCValue* object, const char* name) {
  auto v = property(object, name);
  if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
  return to_std(v.get());
}

bool js_bool_property(JSCValue* object, const char* name, bool fallback) {
  auto v = property(object, name);
  if (!v || !jsc_value_is_boolean(v.get())) return fallback;
  return jsc_value_to_boolean(v.get());
}

std::vector<JSCValue*> js_array_property(JSCValue* object, const char* name) {
  std::vector<JSCValue*> out;
  auto v = property(object, name);
  if (!v || !jsc_value_is_array(v.get())) return out;
  auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(v.get(), "length"));
  // The length is read through the "length" property: an array of 3 yields the elements at indices
  // 0, 1 and 2, each as a new reference.
  const int n = jsc_value_to_int32(length.get());
  for (int i = 0; i < n; ++i) out.push_back(jsc_value_object_get_property_at_index(v.get(), static_cast<guint>(i)));
  return out;
}

std::string js_json_property(JSCValue* object, const char* name) {
  auto v = property(object, name);
  // Absent and undefined both read as "null". A value that has no JSON form also falls back to
  // "null".
  if (!v || jsc_value_is_undefined(v.get())) return "null";
  GCharPtr json(jsc_value_to_json(v.get(), 0));
  return json ? std::string(json.get()) : std::string("null");
}

CommandArgs js_command_args(JSCValue* args) {
  CommandArgs out;
  // Arrays are objects too, but they are refused here, so positional arguments give an empty
  // record.
  if (!args || !jsc_value_is_object(args) || jsc_value_is_array(args)) return out;
  GStrvPtr names(jsc_value_object_enumerate_properties(args));
  // Each name is looked up again through js_string_property, so a number or object argument is
  // recorded as nullopt under its name.
  for (char** n = names.get(); n && *n; ++n) out.values.emplace(*n, js_string_property(args, *n));
  return out;
}

std::vector<DialogFilter> js_dialog_filters(JSCValue* options) {
  std::vector<DialogFilter> out;
  for (JSCValue* f : js_array_property(options, "filters")) {
    DialogFilter filter;
    filter.name = js_string_property(f, "name").value_or("");
    for (JSCValue* e : js_array_property(f, "extensions")) {
      // Non-string extensions are skipped. If none are left, the filter is dropped:
      // {name:"Images", extensions:[1,2]} adds nothing.
      if (jsc_value_is_string(e)) filter.extensions.push_back(to_std(e));
      g_object_unref(e);
    }
    g_object_unref(f);
    if (!filter.extensions.empty()) out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace tessera::gtk

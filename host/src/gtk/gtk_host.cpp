/*
 * Builds a single GTK window holding a WebKit view that loads the app from its own URI scheme, and
 * answers the page's bridge calls. build runs first and stores a pointer to the definition, which
 * every later callback reads, so the definition must outlive the host. Navigation and responses
 * are limited to the app's origin and a few inert documents. Each bridge message is wrapped in a
 * Reply, checked for origin and token in handle_message, and then goes either to the registered
 * command handler or to handle_operation. Events flow back to the page through emit_event.
 */
#include "gtk/gtk_host.h"

#include "core/bridge_script.h"
#include "core/permissions.h"
#include "gtk/dialogs.h"
#include "gtk/drops.h"
#include "gtk/gobject_ptr.h"
#include "gtk/js_values.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace tessera::gtk {

namespace {

// A reply to the page that may come later (a dialog's answer): keeps the reply and the JS
// context its values are made in.
class Reply {
 public:
  // Both handles take a reference of their own, so a Reply can outlive the signal callback that
  // delivered it, for example while a dialog is open.
  Reply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::ref(context)) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  // A Reply destroyed before it answered, say while an exception unwinds, still answers the call
  // with an error, so the page is never left waiting.
  ~Reply() {
    if (reply_) {
      webkit_script_message_reply_return_error_message(reply_, "the host dropped this call");
      webkit_script_message_reply_unref(reply_);
    }
  }

  // Takes the value over: a large reply (read_binary's Base64 text) is handed to JSC without
  // being copied first.
  void value(std::optional<std::string> v) {
    // From bytes, not jsc_value_new_string: with 133 MB of text the latter took nearly twice as
    // long here.
    auto js = GObjectPtr<JSCValue>::adopt(v ? jsc_value_new_string_from_bytes(context_.get(), bytes(std::move(*v)))
                                            : jsc_value_new_null(context_.get()));
    // A Reply answers at most once: release unrefs the handle and nulls reply_, which also disarms
    // the destructor's error answer.
    webkit_script_message_reply_return_value(reply_, js.get());
    release();
  }
  void error(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    release();
  }

 private:
  // GBytes that owns the string itself: no copy of the text.
  static GBytes* bytes(std::string&& s) {
    // owned lives on the heap, so data() stays valid until the GBytes free function deletes it,
    // even for short strings kept inside the object itself.
    auto* owned = new std::string(std::move(s));
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  }
  void release() { webkit_script_message_reply_unref(std::exchange(reply_, nullptr)); }

  // This is null once the call has been answered.
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// Host with exactly one window and one web view; the window's label is the only target it knows.
class GtkHost final : public Host {
 public:
  explicit GtkHost(AutomationHook automation) : automation_(automation) {}
  ~GtkHost() override = default;

  // This only sets a flag: without it, dialog:open and dialog:save fall through to the "not
  // available in this host" error.
  void register_dialogs() override { dialogs_ = true; }
  void register_command_handler(CommandHandler handler) override { commands_ = handler; }
  std::string build(const AppDefinition& definition) override;
  void run() override { gtk_main(); }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  // Returning null makes WebKit create no new view for window.open or target=_blank; new-window
  // navigations are also ignored in on_decide_policy.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  void handle_message(JSCValue* message, std::unique_ptr<Reply> reply);
  void handle_operation(const std::string& name, JSCValue* args, std::unique_ptr<Reply> reply);
  void emit_event(std::string_view event, const std::string& payload_json);
  bool showing_app() const;

  AutomationHook automation_;
  bool dialogs_ = false;
  CommandHandler commands_ = nullptr;
  // Not owned; it is set by build and read by every callback afterwards.
  const AppDefinition* def_ = nullptr;
  // Not owned here: once the view is added to the window, the window owns it.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
};

// Steps run in a fixed order: GTK, the web context with its scheme, the content manager with the
// bridge, settings, the view, the window, the automation hook, then the first load. It returns an
// empty string on success or an error message.
std::string GtkHost::build(const AppDefinition& def) {
  def_ = &def;
  // Arguments are never handed to GTK: the program takes no options, not even GTK's own.
  if (!gtk_init_check(nullptr, nullptr)) return "failed to open a display (is DISPLAY set?)";
  g_set_prgname(std::string(def.identity.package_name).c_str());
  g_set_application_name(std::string(def.identity.product_name).c_str());

  const std::string id(def.identity.identifier);
  // Storage goes to a folder named by the identifier under the user's XDG data and cache
  // directories, so separate apps keep separate cookies and storage.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  auto data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), nullptr)));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // A scheme of our own, answered from the asset table. It is deliberately not registered as
  // "local": that breaks fetch, XHR and workers from the page.
  webkit_web_context_register_uri_scheme(context_.get(), std::string(def.scheme).c_str(), on_scheme_request, this,
                                         nullptr);

  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The pattern limits the bridge script to documents of the app's origin, in every frame; other
  // documents never learn the token.
  const std::string allow = def.origin() + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  // The script is injected at document start, so the bridge exists before any script of the page
  // runs.
  auto* script = webkit_user_script_new(def.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  // The content manager keeps its own reference, so this one is dropped at once.
  webkit_user_script_unref(script);
  // The handler must be connected before the message name is registered.
  const std::string handler(kBridgeHandler);
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_message), this);
  // A null world name registers the handler in the default world, where the page's own scripts
  // run.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler.c_str(), nullptr);

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // Canvas read-back (every thumbnail) is several times faster without GPU compositing.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings.get(), def.window.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);

  // WebDriver can only take over a view that was created with is-controlled-by-automation set, so
  // this flag follows the hook.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_.get(), "settings", settings.get(), "is-controlled-by-automation",
                                       automation_ != nullptr, nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  if (def.window.file_drop) {
    // The lambda captures this. The drop state belongs to the view, so it dies with the window,
    // which the host outlives while run() is in progress.
    attach_file_drops(GTK_WIDGET(view_), [this](std::vector<std::string> paths) {
      emit_event("file-drop", "{\"paths\":" + json_string_list(paths) + "}");
    });
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(def.window.title).c_str());
  gtk_window_set_default_size(window, def.window.width, def.window.height);
  // Only the minimum size is honoured, because only GDK_HINT_MIN_SIZE is passed; the zeroed fields
  // are ignored.
  GdkGeometry hints{};
  hints.min_width = def.window.min_width;
  hints.min_height = def.window.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, def.window.resizable);
  gtk_window_set_decorated(window, def.window.decorations);
  gtk_window_set_deletable(window, def.window.closable);
  gtk_window_set_keep_above(window, def.window.always_on_top);
  gtk_window_set_accept_focus(window, def.window.focus);
  const int icon = def.window_icon_size;
  // The pixbuf points into window_icon_rgba without copying it (there is no destroy function), so
  // the definition must keep those bytes alive. They are 8-bit RGBA rows: a 64-pixel icon gives a
  // 256-byte stride and needs 16384 bytes.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      def.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon, icon, icon * 4, nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Closing the last window ends the event loop; the web view asking to close (window.close(),
  // or WebDriver ending its session) closes the window.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Swapped, so gtk_widget_destroy receives window_ rather than the view.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);

  // The hook runs once the view exists but before the entry URL loads, so automation is already
  // attached to the first page.
  if (automation_) automation_(context_.get(), view_, def);

  webkit_web_view_load_uri(view_, def.entry_url().c_str());
  // A hidden window still loads its page; it is only never shown, presented or focused.
  if (def.window.visible) {
    gtk_widget_show_all(window_);
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  return {};
}

// This judges by the URI the main frame shows now, not by the document that sent a message. Before
// the first load the URI is null, which gives false.
bool GtkHost::showing_app() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && def_->is_app_uri(uri);
}

void GtkHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Requests on the scheme for another origin, or with no URI at all, fail with NOT_FOUND instead
  // of reaching the asset table.
  if (!uri || !self->def_->is_app_uri(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such address: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  AssetResponse r = resolve_request(*self->def_->assets, webkit_uri_scheme_request_get_path(request));
  const gsize size = r.body.size();
  // r is local to this function, so its body is copied into GBytes that the memory stream can keep
  // after this handler returns.
  GBytes* body = g_bytes_new_take(g_memdup2(r.body.data(), size), size);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  // The stream holds its own reference to body, so this one is dropped.
  g_bytes_unref(body);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  // The status comes from resolve_request, so a missing asset keeps whatever status the resolver
  // chose.
  webkit_uri_scheme_response_set_status(response.get(), r.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), r.content_type.c_str());
  // Without headers of its own a custom-scheme response shows the page no Content-Type at all.
  // No security policy header is sent: the page's inline style and script run as they are.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", r.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // WebKit does not say here whether the navigation is for the main frame or a subframe.
      // Only the app's own pages and documents that reach nothing outside (blank, srcdoc,
      // data:) may load at all; everything else, the file:// address of a file dropped on the
      // view included, is refused.
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view u = uri ? uri : "";
      const bool inert = u == "about:blank" || u == "about:srcdoc" || u.starts_with("data:");
      if (self->def_->is_app_uri(u) || inert) return FALSE;  // WebKit's default: use
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Every request for a new window is refused; on_create returning null covers the rest.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // The main frame never leaves the app's origin, not even for an inert document.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      // Only the main frame's own document is checked, so a data: or about:blank subframe passes,
      // but a data: document can never replace the app in the main frame.
      if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !self->def_->is_app_uri(uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Returning TRUE tells WebKit the reply is taken; it is answered through Reply, possibly later.
gboolean GtkHost::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  // The Reply is built before dispatch so that, if an exception escapes, unwinding destroys it and
  // its destructor answers the call with an error.
  auto pending = std::make_unique<Reply>(reply, jsc_value_get_context(message));
  // No exception may leave into GLib: every failure becomes the call's error here.
  try {
    self->handle_message(message, std::move(pending));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bridge call failed: %s\n", e.what());
  }
  return TRUE;
}

void GtkHost::handle_message(JSCValue* message, std::unique_ptr<Reply> reply) {
  // Only documents of the app's origin get the bridge script, and only it knows the token: a
  // message from any other document is refused.
  if (!showing_app() || js_string_property(message, "token") != def_->bridge_token) {
    reply->error("the host answers only the app's own pages");
    return;
  }
  const auto kind = js_string_property(message, "kind").value_or("");
  const auto name = js_string_property(message, "name").value_or("");
  // args may be undefined or any type; the js_ readers below treat non-objects as empty.
  auto args = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
  if (kind == "invoke") {
    if (!commands_) {
      reply->error("command " + name + " not found");
      return;
    }
    // The command runs synchronously on the GTK main loop, and its answer is sent before this
    // returns.
    CommandReply r = commands_(name, js_command_args(args.get()));
    if (r.ok) reply->value(std::move(r.value));
    else reply->error(r.error);
    return;
  }
  if (kind == "op") {
    // Operations, unlike commands, are gated per window label; the refusal text is built from the
    // same outcome.
    const Permission p = check_permission(name, def_->window.label);
    if (p != Permission::granted) {
      reply->error(refusal_message(name, def_->window.label, p));
      return;
    }
    handle_operation(name, args.get(), std::move(reply));
    return;
  }
  reply->error("unknown bridge call");
}

void GtkHost::handle_operation(const std::string& name, JSCValue* args, std::unique_ptr<Reply> reply) {
  auto* window = GTK_WINDOW(window_);
  auto json_bool = [](bool b) { return std::string(b ? "true" : "false"); };
  // This reads the GdkWindow's state bit flags at call time; the checks below test single bits.
  auto state = [&]() { return gdk_window_get_state(gtk_widget_get_window(window_)); };

  if ((name == "dialog:open" || name == "dialog:save") && dialogs_) {
    // Reply is shared by the dialog's callback; it answers once, when the dialog closes.
    auto* held = reply.release();
    if (name == "dialog:open") {
      OpenDialogOptions o;
      o.multiple = js_bool_property(args, "multiple");
      o.directory = js_bool_property(args, "directory");
      o.title = js_string_property(args, "title").value_or("");
      o.filters = js_dialog_filters(args);
      // o is copied into the callback because the callback runs after this function has returned.
      show_open_dialog(window, o, [held, o](std::vector<std::string> paths) {
        std::unique_ptr<Reply> r(held);
        // Answers are JSON text. "null" means cancelled, two files chosen with multiple set and
        // directory unset give a JSON list, and every other case gives only the first path as a
        // string.
        if (paths.empty()) r->value("null");
        else if (o.multiple && !o.directory) r->value(json_string_list(paths));
        else r->value(json_string(paths.front()));
      });
    } else {
      SaveDialogOptions o;
      o.default_path = js_string_property(args, "defaultPath").value_or("");
      o.title = js_string_property(args, "title").value_or("");
      o.filters = js_dialog_filters(args);
      show_save_dialog(window, o, [held](std::vector<std::string> paths) {
        std::unique_ptr<Reply> r(held);
        // The save dialog answers with "null" when cancelled, otherwise with the first path as a
        // JSON string.
        r->value(paths.empty() ? std::string("null") : json_string(paths.front()));
      });
    }
    return;
  }

  // An unknown name leaves this empty, which becomes the not-available error at the end.
  std::optional<std::string> answer;
  if (name == "event:listen" || name == "event:unlisten") {
    answer = "null";  // listeners live in the page; the host keeps no state
  } else if (name == "event:emit" || name == "event:emit-to") {
    const auto event = js_string_property(args, "event");
    // target defaults to this window's label. With one window, emit-to "settings" while the label
    // is "main" delivers nothing but still answers null.
    const auto target = js_string_property(args, "target").value_or(std::string(def_->window.label));
    if (!event) {
      reply->error("event:emit needs an event name");
      return;
    }
    // When payload is absent, js_json_property gives "null", so the event still carries a payload.
    if (target == def_->window.label) emit_event(*event, js_json_property(args, "payload"));
    answer = "null";
  } else if (name == "app:name") {
    answer = json_string(def_->identity.product_name);
  } else if (name == "app:version") {
    answer = json_string(def_->identity.version);
  } else if (name == "app:identifier") {
    answer = json_string(def_->identity.identifier);
  } else if (name == "app:framework-version") {
    // The buffer holds "WebKitGTK " plus three version numbers; snprintf would cut anything longer
    // rather than overflow.
    char v[64];
    std::snprintf(v, sizeof v, "WebKitGTK %u.%u.%u", webkit_get_major_version(), webkit_get_minor_version(),
                  webkit_get_micro_version());
    answer = json_string(v);
  } else if (name == "app:supports-multiple-windows") {
    answer = "false";
  } else if (name == "window:list") {
    answer = json_string_list({std::string(def_->window.label)});
  } else if (name == "window:title") {
    answer = json_string(gtk_window_get_title(window));
  } else if (name == "window:inner-size" || name == "window:outer-size") {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    answer = "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + "}";
  } else if (name == "window:scale-factor") {
    // The scale is GTK's integer factor, sent as bare JSON text such as "2".
    answer = std::to_string(gtk_widget_get_scale_factor(window_));
  } else if (name == "window:is-focused") {
    answer = json_bool(gtk_window_is_active(window));
  } else if (name == "window:is-maximized") {
    // The masked bit converts to bool, so any set flag answers "true".
    answer = json_bool(state() & GDK_WINDOW_STATE_MAXIMIZED);
  } else if (name == "window:is-minimized") {
    answer = json_bool(state() & GDK_WINDOW_STATE_ICONIFIED);
  } else if (name == "window:is-fullscreen") {
    answer = json_bool(state() & GDK_WINDOW_STATE_FULLSCREEN);
  } else if (name == "window:is-resizable") {
    answer = json_bool(gtk_window_get_resizable(window));
  } else if (name == "window:is-decorated") {
    answer = json_bool(gtk_window_get_decorated(window));
  } else if (name == "window:is-closable") {
    answer = json_bool(gtk_window_get_deletable(window));
  } else if (name == "window:is-visible") {
    answer = json_bool(gtk_widget_get_visible(window_));
  } else if (name == "window:toggle-maximize") {
    // The choice follows the state at call time, so two calls in a row maximize and then restore.
    if (state() & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    answer = "null";
  }
  if (answer) reply->value(std::move(answer));
  else reply->error("operation " + name + " is not available in this host");
}

void GtkHost::emit_event(std::string_view event, const std::string& payload_json) {
  // Events are dropped unless the main frame shows the app, so no foreign page receives them.
  if (!showing_app()) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  // The dictionary key becomes the parameter named message in the function body below; json_event
  // packs the event name and payload into one JSON text.
  g_variant_builder_add(&args, "{sv}", "message", g_variant_new_string(json_event(event, payload_json).c_str()));
  // Arrays as arguments fail in WebKit ("Invalid parameter payload"): the event goes as JSON text.
  webkit_web_view_call_async_javascript_function(
      view_, "const bridge = window.__TESSERA__; if (bridge) bridge.__emit(message);", -1,
      g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

std::unique_ptr<Host> make_host(AutomationHook automation) { return std::make_unique<GtkHost>(automation); }

}  // namespace tessera::gtk

#include "gtk/drops.h"

#include "gtk/gobject_ptr.h"

namespace tessera::gtk {

namespace {

struct DropState {
  std::function<void(std::vector<std::string>)> on_drop;
  GtkTargetList* targets = nullptr;
  GdkAtom uri_list = GDK_NONE;
  GdkDragContext* awaiting_data = nullptr;  // the drop whose data was requested
  ~DropState() { gtk_target_list_unref(targets); }
};

bool is_system_file_drag(GtkWidget* widget, GdkDragContext* context, DropState* state) {
  // A NULL source widget means the drag started in another process.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  return gtk_drag_dest_find_target(widget, context, state->targets) == state->uri_list;
}

// These handlers run before WebKit's own: answering TRUE (or stopping the emission) keeps
// WebKit from treating the drag as an HTML drag and from navigating to the dropped file.
gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!is_system_file_drag(widget, context, static_cast<DropState*>(data))) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  if (is_system_file_drag(widget, context, static_cast<DropState*>(data))) {
    g_signal_stop_emission_by_name(widget, "drag-leave");
  }
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (!is_system_file_drag(widget, context, state)) return FALSE;
  state->awaiting_data = context;
  gtk_drag_get_data(widget, context, state->uri_list, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (context != state->awaiting_data) return;
  state->awaiting_data = nullptr;
  g_signal_stop_emission_by_name(widget, "drag-data-received");

  std::vector<std::string> paths;
  GStrvPtr uris(gtk_selection_data_get_uris(selection));
  for (char** uri = uris.get(); uri && *uri; ++uri) {
    // Addresses that are not local files (http:, trash:) give no path and are left out; so are
    // names that are not valid UTF-8, which the page could not hand back to a command.
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path && g_utf8_validate(path.get(), -1, nullptr)) paths.emplace_back(path.get());
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty()) state->on_drop(std::move(paths));
}

}  // namespace

void attach_file_drops(GtkWidget* view, std::function<void(std::vector<std::string>)> on_drop) {
  auto* state = new DropState;
  state->on_drop = std::move(on_drop);
  state->uri_list = gdk_atom_intern_static_string("text/uri-list");
  state->targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(state->targets, 0);
  g_object_set_data_full(G_OBJECT(view), "tessera-drops", state, [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace tessera::gtk

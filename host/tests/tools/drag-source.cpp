// Test tool: a small window that other programs' drops come from.
//
//   drag-source <x> <y> <path-or-uri>...
//
// Shows a 200 x 120 window titled "drag-source" at (x, y) that is a drag source offering
// text/uri-list with the given files. A test presses the mouse inside it and moves into the
// target window (xdotool); it prints "ready" once shown, "cancelled (<GtkDragResult>)" when the
// drag fails, and "drag ended" when it exits at the end of the drag.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static std::vector<std::string> g_uris;

static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& u : g_uris) list.push_back(u.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

static void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
  std::puts("drag ended");
  std::fflush(stdout);
  gtk_main_quit();
}

static gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  std::printf("cancelled (%d)\n", static_cast<int>(result));
  std::fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: drag-source <x> <y> <path-or-uri>...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a.find("://") != std::string::npos) {
      g_uris.push_back(a);
    } else {
      gchar* uri = g_filename_to_uri(a.c_str(), nullptr, nullptr);
      g_uris.emplace_back(uri ? uri : "");
      g_free(uri);
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(box, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  std::puts("ready");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

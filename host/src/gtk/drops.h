// Files dragged onto the web view from outside the program.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tessera::gtk {

// Takes over drags that come from another program and offer a list of file URIs, and hands
// the dropped local paths to `on_drop`. Drags inside the page (links, images, sortable lists)
// stay with WebKit.
void attach_file_drops(GtkWidget* view, std::function<void(std::vector<std::string>)> on_drop);

}  // namespace tessera::gtk

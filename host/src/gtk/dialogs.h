// The native dialog facility: open files, open folder, save file.
#pragma once

#include "gtk/js_values.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tessera::gtk {

struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::string title;
  std::vector<DialogFilter> filters;
};

struct SaveDialogOptions {
  std::string default_path;  // a file name, or a path whose folder the dialog starts in
  std::string title;
  std::vector<DialogFilter> filters;
};

// Called once with the chosen paths; an empty list means cancelled (every answer but accept).
using DialogDone = std::function<void(std::vector<std::string> paths)>;

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, DialogDone done);
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, DialogDone done);

}  // namespace tessera::gtk

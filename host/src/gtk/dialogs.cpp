/*
 * Shows GTK native file choosers for opening and saving and passes the chosen paths to a callback.
 * Both entry points build and configure a chooser and hand it to show. show moves the callback
 * into a heap record attached to the response signal. on_response collects the paths, frees the
 * record and the chooser, and only then calls the callback.
 */
#include "gtk/dialogs.h"

#include "core/bridge_script.h"
#include "gtk/gobject_ptr.h"

namespace tessera::gtk {

namespace {

// Owns the chooser's reference and the callback from show until on_response releases both.
struct Pending {
  GtkFileChooserNative* dialog;
  DialogDone done;
};

// Any response but ACCEPT leaves the list empty, so a cancelled dialog reaches the callback as
// zero paths.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::vector<std::string> paths;
  // Escape answers DELETE_EVENT rather than CANCEL: only ACCEPT counts as a choice.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      // Each name is copied into the vector before GLib's own string is freed.
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  // The callback is moved out and run last, after the record and the chooser are released, so
  // nothing here is touched once it starts.
  DialogDone done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(paths));
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.empty() ? nullptr : f.name.c_str());
    // Chooser patterns match with case; "*.[pP][dD][fF]" finds "SCAN.PDF" too.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void show(GtkFileChooserNative* dialog, DialogDone done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // Freed in on_response, which also drops the reference gtk_file_chooser_native_new returned.
  auto* pending = new Pending{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& o, DialogDone done) {
  const char* fallback = o.directory ? "Open Folder" : o.multiple ? "Open Files" : "Open File";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      o.title.empty() ? fallback : o.title.c_str(), parent,
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      o.directory ? "_Select" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple && !o.directory);
  // A folder chooser gets no filters and never multiple selection, whatever the options ask for.
  if (!o.directory) add_filters(chooser, o.filters);
  // Without a starting folder GTK opens on "Recent", where a folder chooser has nothing to
  // select and a typed folder path is not taken: start at home instead.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  show(dialog, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& o, DialogDone done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      o.title.empty() ? "Save File" : o.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, o.filters);
  // "docs/out.pdf" proposes "out.pdf" inside docs, but only if that folder exists. A bare
  // "out.pdf" sets just the name and leaves the folder to GTK, because the save dialog sets no
  // folder of its own.
  if (!o.default_path.empty()) {
    GCharPtr base(g_path_get_basename(o.default_path.c_str()));
    if (o.default_path.find('/') != std::string::npos) {
      GCharPtr dir(g_path_get_dirname(o.default_path.c_str()));
      if (g_file_test(dir.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir.get());
    }
    gtk_file_chooser_set_current_name(chooser, base.get());
  }
  show(dialog, std::move(done));
}

}  // namespace tessera::gtk

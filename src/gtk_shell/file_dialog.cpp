/*
 * Builds a native open-file chooser from dialog options and reports its answer through a callback.
 * show_open_dialog creates the chooser, adds case-insensitive filters built by extension_glob, and
 * hands a heap-allocated PendingDialog to the "response" handler. on_response gathers the chosen
 * local paths as UTF-8 text, shapes them into null, one path or an array, frees the pending
 * record, calls `done`, and only then drops the chooser's reference.
 */
#include "file_dialog.hpp"

#include "gobject_ptr.hpp"

namespace inkforge::gtk {
namespace {

struct PendingDialog {
  GtkFileChooserNative* chooser = nullptr;  // owned: released when the dialog answers
  bool multiple = false;
  std::function<void(Json)> done;
};

// A file with no local path yields an empty string, which the caller skips.
std::string path_text(GFile* file) {
  GCharPtr path(g_file_get_path(file));
  if (!path) return {};
  // The page works with UTF-8 text; a name in another encoding gets U+FFFD.
  GCharPtr display(g_filename_display_name(path.get()));
  return display.get();
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    Json paths = Json::array();
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
      std::string path = path_text(G_FILE(item->data));
      if (!path.empty()) paths.push_back(std::move(path));
    }
    g_slist_free_full(files, g_object_unref);
    // When every chosen file lacks a local path, multiple mode still answers with an empty array,
    // while single mode answers null.
    if (pending->multiple) {
      result = std::move(paths);
    } else if (!paths.empty()) {
      result = paths.front();
    }
  }
  // The record is deleted before `done` runs, and the chooser is unreferenced only after `done`
  // returns.
  auto done = std::move(pending->done);
  GtkFileChooserNative* chooser = pending->chooser;
  delete pending;
  done(std::move(result));
  g_object_unref(chooser);
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const bridge::DialogOptions& options,
                      std::function<void(Json)> done) {
  GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = options.title ? options.title->c_str() : nullptr;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);

  // Filters apply only to file selection; folder selection ignores them.
  if (!options.directory) {
    for (const bridge::DialogFilter& filter : options.filters) {
      GtkFileFilter* file_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(file_filter, filter.name.c_str());
      // Glob patterns are case-sensitive in GTK 3, so each letter gets both cases.
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(file_filter, extension_glob(extension).c_str());
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), file_filter);  // takes it
    }
  }

  // Deleted by on_response when the dialog answers.
  auto* pending = new PendingDialog{chooser, options.multiple, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Example: "7z" keeps '7' as is and turns 'z' into "[zZ]", giving "*.7[zZ]". Bytes that are not
// ASCII letters or glob specials are copied unchanged.
std::string extension_glob(std::string_view extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string glob = "*.";
  for (char c : extension) {
    bool lower = c >= 'a' && c <= 'z';
    bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      char u = upper ? c : static_cast<char>(c - 'a' + 'A');
      glob += '[';
      glob += l;
      glob += u;
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Taken literally.
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace inkforge::gtk

#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "dialog_options.hpp"

namespace inkforge::gtk {

// Shows the native open dialog modal to `parent` and calls `done` once on the main thread
// with the chosen path, the array of paths (`multiple`), or null when cancelled.
void show_open_dialog(GtkWindow* parent, const DialogOptions& options,
                      std::function<void(Json)> done);

}  // namespace inkforge::gtk

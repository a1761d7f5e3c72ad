#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/bridge_services/dialog_options.hpp"

namespace inkforge::gtk {

// Shows the native open dialog modal to `parent` and calls `done` once on the main thread
// with the chosen path, the array of paths (`multiple`), or null when cancelled.
void show_open_dialog(GtkWindow* parent, const bridge::DialogOptions& options,
                      std::function<void(Json)> done);

// A glob that matches the extension in any letter case: "docx" -> "*.[dD][oO][cC][xX]".
// "*" (or an empty extension) matches every file.
std::string extension_glob(std::string_view extension);

}  // namespace inkforge::gtk

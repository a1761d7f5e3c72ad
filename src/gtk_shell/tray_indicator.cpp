/*
 * Builds the tray indicator from two parts: a GTK menu made from the shared tray items, whose
 * activations go back to handle_tray_menu_event, and an AppIndicator. The indicator's icon is the
 * manifest's default window icon, saved as a PNG in a private folder under the user's runtime
 * directory. setup_tray builds the menu first, then writes the icon with write_icon, then creates
 * the indicator pointing at that folder by the fixed icon name. Each menu item carries a heap
 * ItemTarget that the signal's destroy notifier frees. Any failure returns kTrayFailed with a
 * detail, except a missing icon, which ends the process.
 */
#include "tray_indicator.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/tray.hpp"
#include "gobject_ptr.hpp"

namespace inkforge {
namespace {

using gtk::adopt;
using gtk::error_text;
using gtk::GCharPtr;
using gtk::GErrorPtr;

// The indicator looks the icon up by this name in the folder it is given, so write_icon saves the
// file as this name plus ".png".
constexpr const char* kIconName = "inkforge-tray";
constexpr const char* kTrayFailed = "创建托盘图标失败";

// What a menu item's "activate" needs; freed with the item's signal handler.
struct ItemTarget {
  ShellApp* app;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  handle_tray_menu_event(*target->app, target->id);
}

// Destroy notifier of the activate handler; GLib runs it when the handler is disconnected or the
// item is destroyed, so each ItemTarget is deleted once.
void free_item_target(gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); }

// The host reads icons from files: the folder is the user's own runtime folder (never shared
// with other users), and the file is replaced in one step so no half-written icon is seen.
Result<std::string> write_icon(const WindowIcon& icon, const std::string& identifier) {
  GCharPtr folder(g_build_filename(g_get_user_runtime_dir(), identifier.c_str(), nullptr));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return fail(kTrayFailed, std::string(folder.get()) + ": " + std::strerror(errno));
  }
  struct stat info {};
  // lstat, not stat, so a symbolic link at the folder's path is refused rather than followed, and
  // a folder owned by another user is refused as well.
  if (lstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    return fail(kTrayFailed, std::string(folder.get()) + ": not a private folder");
  }

  // The pixels are copied: the tray keeps its own image.
  auto pixels =
      adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, WindowIcon::kSize, WindowIcon::kSize));
  if (!pixels) return fail(kTrayFailed, "no memory for the icon");
  // Pixbuf rows may be padded past kSize * 4 bytes, so each row is copied on its own at the
  // stride, while the icon's rows are packed kSize * 4 bytes apart; for a 32-pixel icon that is
  // 128 bytes per row.
  const int stride = gdk_pixbuf_get_rowstride(pixels.get());
  guchar* target = gdk_pixbuf_get_pixels(pixels.get());
  for (int row = 0; row < WindowIcon::kSize; ++row) {
    std::memcpy(target + row * stride, icon.rgba.data() + row * WindowIcon::kSize * 4,
                WindowIcon::kSize * 4);
  }

  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &size, "png", &raw, nullptr)) {
    GErrorPtr error(raw);
    return fail(kTrayFailed, error_text(error));
  }
  // The buffer is adopted only after a successful save, so g_free releases it whether the file
  // write below succeeds or fails.
  GCharPtr png(buffer);
  GCharPtr file(g_build_filename(folder.get(), (std::string(kIconName) + ".png").c_str(), nullptr));
  // The consistent mode writes a temporary file and renames it over the old one; the file gets
  // mode 0600.
  if (!g_file_set_contents_full(file.get(), png.get(), static_cast<gssize>(size),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw)) {
    GErrorPtr error(raw);
    return fail(kTrayFailed, error_text(error));
  }
  return std::string(folder.get());
}

GtkWidget* add_item(GtkWidget* menu, ShellApp& app, const TrayMenuItem& item) {
  // An item with an empty id becomes a separator and gets no handler.
  GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                      : gtk_menu_item_new_with_label(item.text.c_str());
  if (!item.id.empty()) {
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                          new ItemTarget{&app, item.id}, free_item_target, GConnectFlags{});
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  return widget;
}

}  // namespace

Result<void> setup_tray(ShellApp& app, const AppManifest& manifest) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* show_item = nullptr;
  for (const TrayMenuItem& item : tray_menu_items()) {
    GtkWidget* widget = add_item(menu, app, item);
    // Kept so the middle click, set below as the secondary activate target, triggers the same
    // item; it stays null if no item has kTrayShowId.
    if (item.id == kTrayShowId) show_item = widget;
  }
  gtk_widget_show_all(menu);

  if (!manifest.default_window_icon) {
    std::fputs("缺少应用图标\n", stderr);
    std::fflush(stderr);
    _exit(1);
  }
  Result<std::string> folder = write_icon(*manifest.default_window_icon, manifest.identifier);
  if (!folder) return std::move(folder).take_error();

  const std::string& title = manifest.main_window().title;
  AppIndicator* indicator =
      app_indicator_new_with_path(manifest.identifier.c_str(), kIconName,
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder->c_str());
  if (indicator == nullptr) return fail(kTrayFailed, "the indicator could not be created");
  app_indicator_set_icon_full(indicator, kIconName, title.c_str());
  app_indicator_set_title(indicator, title.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_secondary_activate_target(indicator, show_item);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // The indicator and its menu stay for the life of the process; nothing keeps a handle.
  return {};
}

}  // namespace inkforge

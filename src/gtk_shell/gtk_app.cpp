#include "gtk_app.hpp"

#include <malloc.h>

#include <chrono>
#include <thread>

#include "app/tray.hpp"
#include "commands/ai/ai_commands.hpp"
#include "lib/async_runtime.hpp"
#include "main_thread.hpp"

namespace inkforge::gtk {
namespace {

GObjectPtr<GdkPixbuf> icon_pixbuf(const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf =
      adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, WindowIcon::kSize,
                                      WindowIcon::kSize, WindowIcon::kSize * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Loading the page frees more than it keeps (each of its files is decompressed into a buffer
// of its own to be served), and glibc holds freed pages for allocations that never come. They
// are given back once the page and what it fetches right after have arrived.
constexpr guint kTrimDelaySeconds = 3;

gboolean trim_heap(gpointer) {
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) g_timeout_add_seconds(kTrimDelaySeconds, trim_heap, nullptr);
}

}  // namespace

bool MainWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return true;
}

bool MainWindow::unminimize() {
  gtk_window_deiconify(window_);
  return true;
}

bool MainWindow::set_focus() {
  gtk_window_present(window_);
  return true;
}

bool MainWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return true;
}

GtkShell::GtkShell(GtkApplication* application, const AppManifest& manifest,
                   OpenedFilesState& opened)
    : application_(application),
      manifest_(manifest),
      opened_(opened),
      secrets_(make_secret_store()),
      note_monitor_([this](std::string_view event, const Json& payload) { emit(event, payload); }),
      vault_monitor_([this](std::string_view event, const Json& payload) { emit(event, payload); }),
      commands_{*this, opened_, &note_monitor_, &vault_monitor_},
      bridge_(manifest_, commands_, *this) {
  hooks_.open_externally = [this](const std::string& url) {
    // A link the page could not take itself; nothing to tell it if the system refuses.
    (void)bridge_.open_url(url);
  };
  hooks_.load_started = [this] { bridge_.forget_listeners(); };
}

WindowHandle* GtkShell::window(std::string_view label) {
  if (main_ && main_->label() == label) return main_.get();
  return nullptr;
}

bool GtkShell::tray_host_present() {
  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw);
  error.reset(raw);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

void GtkShell::emit(std::string_view event, const Json& payload) {
  // Encoded here, on the caller's thread; the view is touched only on the main thread.
  std::string script = event_script(event, payload);
  run_on_main([this, name = std::string(event), script = std::move(script)] {
    bridge_.deliver_event(name, script);
  });
}

void GtkShell::request_exit(int code) {
  exit_code_ = code;
  run_on_main([this] { g_application_quit(G_APPLICATION(application_)); });
}

void GtkShell::create_main_window() {
  const WindowConfig& config = manifest_.main_window();
  GtkWidget* window = gtk_application_window_new(application_);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  if (manifest_.default_window_icon) {
    if (auto pixbuf = icon_pixbuf(*manifest_.default_window_icon)) {
      gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
    }
  }

  web_context_ = make_web_context(manifest_);
  content_ = adopt(webkit_user_content_manager_new());
  WebKitWebView* view =
      make_web_view(web_context_.get(), content_.get(), manifest_, &hooks_, automation_);
  if (automation_) allow_automation(web_context_.get(), view, manifest_);
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  bridge_.attach(view, content_.get(), GTK_WINDOW(window));
  drops_ = std::make_unique<ExternalDropTarget>(
      GTK_WIDGET(view),
      [this](std::string_view event, const Json& payload) { emit(event, payload); });
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  main_ = std::make_unique<MainWindow>(GTK_WINDOW(window), config.label);

  recovery_ = std::make_unique<PageRecovery>(view, page_uri(config));
  webkit_web_view_load_uri(view, page_uri(config).c_str());
  gtk_widget_show_all(window);
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  bool prevented = false;
  WindowEvent event{WindowEventKind::CloseRequested, [&prevented] { prevented = true; }};
  handle_window_event(*self, *self->main_, event);
  return prevented ? TRUE : FALSE;
}

void GtkShell::wind_down() {
  // A save the page asked for before the window went finishes first.
  wait_for_ordered(std::chrono::seconds(10));
  recovery_.reset();
  drops_.reset();
  bridge_.detach();
  view_ = nullptr;
  if (main_) gtk_widget_destroy(GTK_WIDGET(main_->widget()));
  main_.reset();
  content_.reset();
  // Dropping the last reference to the context ends the web view's session, which makes
  // WebKit write the page's local storage; the loop carries those messages out.
  web_context_.reset();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace inkforge::gtk

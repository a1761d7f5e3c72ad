// The yardstick of the whole-program benchmarks: a bare WebKitGTK 4.1 window of the program's
// size that loads a small page, or the page file named by its argument (the benchmarks give it
// the program's window saved as a page without script). With --automation a WebDriver session
// can drive it, like the program's. It paints the way the program does: on the CPU, and not
// composed on GL, when GL renders in software.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><h1 id=\"ready\">Bare window</h1><p>A small page.</p></body></html>";

WebKitWebView* the_view = nullptr;
bool handed_out = false;

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) {
  if (handed_out) return nullptr;
  handed_out = true;
  return the_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare_window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  const char* page_file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    } else {
      page_file = argv[i];
    }
  }
  const char* software = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0) {
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  }
  gtk_init(nullptr, nullptr);

  WebKitWebContext* context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  the_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "is-controlled-by-automation", automation, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(the_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (page_file != nullptr) {
    gchar* uri = g_filename_to_uri(page_file, nullptr, nullptr);
    if (uri == nullptr) {
      g_printerr("not an absolute path: %s\n", page_file);
      return 2;
    }
    webkit_web_view_load_uri(the_view, uri);
    g_free(uri);
  } else {
    webkit_web_view_load_html(the_view, kPage, "about:blank");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

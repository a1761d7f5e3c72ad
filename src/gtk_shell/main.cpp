// The program's entry: builds the manifest, then runs the GTK application. A second launch
// hands its arguments to the running instance over the session bus and ends with 0.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch_paths.hpp"
#include "app/opened_files.hpp"
#include "app/tray.hpp"
#include "commands/ai/ai_commands.hpp"
#include "gtk_app.hpp"
#include "manifest.hpp"
#if __has_include("tray_indicator.hpp")
#include "tray_indicator.hpp"
#define INKFORGE_HAS_TRAY_INDICATOR 1
#endif

namespace inkforge {
namespace {

constexpr std::size_t kManifestStack = 8 * 1024 * 1024;
constexpr int kManifestFailed = 101;
// How long a termination signal waits for the page to save and call exit_app.
constexpr guint kExitGraceSeconds = 5;

// The process's own command line, as the entry point received it.
int process_argc = 0;
char** process_argv = nullptr;

struct ManifestBuild {
  std::optional<AppManifest> manifest;
  std::string error;
};

void* build_manifest_thread(void* data) {
  auto* build = static_cast<ManifestBuild*>(data);
  try {
    build->manifest = build_app_manifest(packaged_asset_bundle());
  } catch (const std::exception& e) {
    build->error = e.what();
  } catch (...) {
    build->error = "unknown failure";
  }
  return nullptr;
}

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Built off the main thread's stack, on a thread of its own with an 8 MiB stack.
AppManifest build_manifest_or_exit() {
  ManifestBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, kManifestStack);
  pthread_t thread{};
  if (status == 0) status = pthread_create(&thread, &attributes, build_manifest_thread, &build);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(status));
    std::exit(kManifestFailed);
  }
  pthread_join(thread, nullptr);
  if (!build.manifest) {
    std::fprintf(stderr, "creating the application context failed: %s\n",
                 one_line(build.error).c_str());
    std::exit(kManifestFailed);
  }
  return std::move(*build.manifest);
}

// WebDriver may drive the program only when it was started with this argument.
constexpr std::string_view kAutomationFlag = "--automation";

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kAutomationFlag) return true;
  }
  return false;
}

// When GL is told to render in software, WebKit's GPU painting runs on that software GL,
// which paints a window of text several times slower than WebKit's own CPU painting (the
// first frame of a note took over a second). Composing the painted layers on it costs too:
// the first frame waited a quarter of a second for its shaders to be compiled, and every
// key's frame went through it. So the page is painted on the CPU and not composed on GL.
// WebKit reads both switches when it starts; one set by the user stays as it is.
void paint_on_cpu_when_gl_is_software() {
  const char* software = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software == nullptr || *software == '\0' || std::strcmp(software, "0") == 0) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
}

// The script engine's top tier gains in long-running loops; the page works in short bursts (a
// key, a note opened), which typed and opened no slower without it, and its compiler threads
// kept 1 to 3 MiB of their own once the page was idle. WebKit's processes read the switch when they
// start; one set by the user stays as it is.
void skip_top_script_tier() { g_setenv("JSC_useFTLJIT", "0", FALSE); }

struct Startup {
  OpenedFilesState opened_files;  // registered empty before anything else
  std::optional<AppManifest> manifest;
  GtkApplication* application = nullptr;
  std::unique_ptr<gtk::GtkShell> shell;
  guint grace_source = 0;
  bool automation = false;
};

[[nodiscard]] Result<void> setup_app(gtk::GtkShell& app, const std::vector<std::string>& argv,
                                     const std::filesystem::path& cwd) {
#ifdef INKFORGE_HAS_TRAY_INDICATOR
  if (auto tray = setup_tray(app, app.manifest()); !tray) return tray;
#endif
  std::vector<std::string> arguments;
  if (argv.size() > 1) arguments.assign(argv.begin() + 1, argv.end());
  add_opened_files(app.opened_files(), collect_launch_paths(arguments, cwd));
  return {};
}

gboolean on_grace_over(gpointer data) {
  auto* startup = static_cast<Startup*>(data);
  startup->grace_source = 0;
  startup->shell->request_exit(0);
  return G_SOURCE_REMOVE;
}

// A termination signal is treated like the tray's quit, except that nothing waits for the user:
// the page saves, or keeps the text for recovery, and calls exit_app.
// If it has not done so in time (not loaded, or hung), the program ends by itself.
gboolean on_terminate(gpointer data) {
  auto* startup = static_cast<Startup*>(data);
  if (!startup->shell) {
    g_application_quit(G_APPLICATION(startup->application));
    return G_SOURCE_CONTINUE;
  }
  handle_termination(*startup->shell);
  if (startup->grace_source == 0) {
    startup->grace_source = g_timeout_add_seconds(kExitGraceSeconds, on_grace_over, startup);
  }
  return G_SOURCE_CONTINUE;
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* startup = static_cast<Startup*>(data);
  gint argc = 0;
  gchar** raw = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> argv(raw, raw + argc);
  g_strfreev(raw);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  std::string working_dir = cwd != nullptr ? cwd : "";

  if (g_application_command_line_get_is_remote(command_line)) {
    // A second launch: it ends with this handler's answer once its arguments are delivered.
    if (startup->shell) on_second_instance(*startup->shell, std::move(argv), working_dir);
    return 0;
  }
  if (startup->shell) return 0;

  startup->shell = std::make_unique<gtk::GtkShell>(startup->application, *startup->manifest,
                                                   startup->opened_files);
  if (startup->automation) startup->shell->enable_automation();
  g_application_hold(G_APPLICATION(startup->application));  // hiding the window never ends the loop
  g_unix_signal_add(SIGTERM, on_terminate, startup);
  g_unix_signal_add(SIGINT, on_terminate, startup);

  // The window and the launch paths in one turn of the loop: no command of the page runs
  // before the paths are stored.
  startup->shell->create_main_window();
  std::filesystem::path launch_dir =
      working_dir.empty() ? std::filesystem::current_path() : std::filesystem::path(working_dir);
  if (auto setup = setup_app(*startup->shell, argv, launch_dir); !setup) {
    std::fprintf(stderr, "setting up the application failed: %s\n", setup.error().c_str());
    std::_Exit(1);
  }
  return 0;
}

[[noreturn]] void run() {
  auto startup = std::make_unique<Startup>();
  startup->automation = automation_requested(process_argc, process_argv);
  if (!startup->automation) {
    // WebKit opens a remote inspector, which can run any script in the page, for whoever
    // set these. Cleared before any thread exists and before the web context.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  paint_on_cpu_when_gl_is_software();
  skip_top_script_tier();
  // Before any thread exists: the HTTP client's global set-up is not thread-safe.
  ai::init_http_client();
  startup->manifest = build_manifest_or_exit();

  startup->application = gtk_application_new(startup->manifest->identifier.c_str(),
                                             G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(startup->application, "command-line", G_CALLBACK(on_command_line),
                   startup.get());
  int status = g_application_run(G_APPLICATION(startup->application), process_argc, process_argv);
  if (startup->shell) {
    status = startup->shell->exit_code();
    startup->shell->wind_down();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may still be inside a network call: leave without static destructors.
  _exit(status);
}

}  // namespace
}  // namespace inkforge

int main(int argc, char** argv) {
  inkforge::process_argc = argc;
  inkforge::process_argv = argv;
  inkforge::run();
}

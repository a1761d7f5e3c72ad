// The script bridge inside a real web view: the packaged page in a GTK window, messages posted
// from the page's script, replies and events as the page receives them. Needs an X display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge_protocol.hpp"
#include "gobject_ptr.hpp"
#include "gtk_app.hpp"
#include "manifest.hpp"

namespace inkforge::gtk {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// Runs the default main context until `done` holds; fails the test after the deadline.
template <class Done>
bool pump_until(Done done) {
  auto until = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class BridgeInWebView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/session.sh";
    // A fixed home when the caller gives one (two runs sharing storage), else a fresh one.
    const char* given = std::getenv("INKFORGE_TEST_HOME");
    owns_home_ = given == nullptr;
    home_ = new std::filesystem::path(
        given != nullptr ? std::filesystem::path(given)
                         : std::filesystem::temp_directory_path() /
                               ("inkforge-bridge-test." + std::to_string(getpid())));
    std::filesystem::create_directories(*home_);
    for (auto [key, sub] :
         {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"}}) {
      setenv(key, (*home_ / sub).c_str(), 1);
    }
    g_main_context_acquire(nullptr);  // this thread is the main thread
    manifest_ = new AppManifest(build_app_manifest(packaged_asset_bundle()));
    application_ = gtk_application_new("com.velmora.inkforge.bridgetest", G_APPLICATION_NON_UNIQUE);
    GError* raw = nullptr;
    ASSERT_TRUE(g_application_register(G_APPLICATION(application_), nullptr, &raw));
    shell_ = new GtkShell(application_, *manifest_, opened_);
    shell_->create_main_window();
    WebKitWebView* view = shell_->web_view();
    ASSERT_TRUE(pump_until([&] {
      return !webkit_web_view_is_loading(view) &&
             webkit_web_view_get_estimated_load_progress(view) == 1.0;
    })) << "the packaged page did not load";
  }

  static void TearDownTestSuite() {
    // Ends like the program does: the view closes and its storage is written.
    shell_->wind_down();
    if (owns_home_) std::filesystem::remove_all(*home_);
  }

  // Runs an async function body in the page and returns what it resolved with, as text: in
  // the page's own script world, or in the named one.
  static std::string run_in_page(const std::string& body, const char* world = nullptr) {
    struct Outcome {
      std::optional<std::string> text;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        shell_->web_view(), body.c_str(), -1, nullptr, world, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* raw = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, &raw);
          GErrorPtr error(raw);
          if (value == nullptr) {
            out->text = std::string("script failed: ") + error_text(error);
            return;
          }
          GCharPtr text(jsc_value_to_string(value));
          out->text = text ? text.get() : "";
          g_object_unref(value);
        },
        &outcome);
    EXPECT_TRUE(pump_until([&] { return outcome.text.has_value(); })) << body;
    return outcome.text.value_or("");
  }

  // Records the events the page receives in window.__got. The page installs its own
  // dispatcher when its bridge first connects; this one replaces it afterwards.
  static void capture_events() {
    ASSERT_TRUE(pump_until(
        [] { return run_in_page("return typeof window.__inkforgeDispatchEvent;") == "function"; }));
    run_in_page(
        "window.__got = []; window.__inkforgeDispatchEvent = (name, payload) => "
        "window.__got.push([name, payload]); return 1;");
  }

  // Runs in the bridge's own script world, where the shell's handler is.
  static std::string run_in_bridge_world(const std::string& body) {
    return run_in_page(body, std::string(kBridgeWorldName).c_str());
  }

  // Posts one message as the bridge's world does and gives back the reply, which is the
  // reply's JSON text ("undefined" if there was none, "not text: ..." for a reply of another
  // kind).
  static std::string post(const std::string& message_js) {
    return run_in_bridge_world(
        "const reply = await window.webkit.messageHandlers.inkforge.postMessage(" + message_js +
        "); return reply === undefined ? 'undefined' : typeof reply === 'string' ? "
        "reply : 'not text: ' + JSON.stringify(reply);");
  }

  static inline std::filesystem::path* home_ = nullptr;
  static inline bool owns_home_ = true;
  static inline AppManifest* manifest_ = nullptr;
  static inline GtkApplication* application_ = nullptr;
  static inline OpenedFilesState opened_;
  static inline GtkShell* shell_ = nullptr;
};

TEST_F(BridgeInWebView, EveryMessageGetsOneExplicitReply) {
  struct Case {
    const char* message;
    const char* reply;
  } cases[] = {
      {R"({cmd: "take_opened_files", args: {}})", R"({"ok":[]})"},
      {R"({cmd: "Take_opened_files", args: {}})",
       R"({"err":"command Take_opened_files not found"})"},
      {R"({cmd: "", args: {}})", R"({"err":"command  not found"})"},
      {R"({cmd: "read_file", args: {path: 5}})",
       R"({"err":"invalid argument `path` of command read_file: invalid type: number, expected a string"})"},
      {R"({args: {}})", R"({"err":"bridge: malformed message: `cmd` must be a string"})"},
      {R"("read_file")", R"({"err":"bridge: malformed message: not an object"})"},
      // Answered from a worker thread of the async run time, then on the main thread.
      {R"({cmd: "ai_assist", args: {}})",
       R"({"err":"invalid argument `request` of command ai_assist: missing required key"})"},
      // The shell's own services, checked against the page's grants.
      {R"({cmd: "service:window.set_title", args: {title: "x"}})",
       R"({"err":"operation service:window.set_title is not allowed"})"},
      {R"({cmd: "service:opener.open_url", args: {url: "file:///etc/passwd"}})",
       R"({"err":"url file:///etc/passwd is not allowed by the opener's scope"})"},
      {R"({cmd: "service:event.listen", args: {}})",
       R"({"err":"invalid argument `event` of command service:event.listen: missing required key"})"},
      {R"({cmd: "service:event.unlisten", args: {event: "x", id: 999}})", R"({"ok":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(post(c.message), c.reply);
  }
}

// A command that waits for the disk (here a write into a pipe nobody reads yet) holds up neither
// the window nor the page's other calls to the shell; the commands asked for after it wait their
// turn, so a read never overtakes an earlier write.
TEST_F(BridgeInWebView, ACommandWaitingForTheDiskHoldsUpOnlyTheCommandsAfterIt) {
  std::filesystem::path pipe = *home_ / "slow-disk.md";
  std::filesystem::path note = *home_ / "after.md";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  {
    std::FILE* file = std::fopen(note.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("later", file);
    std::fclose(file);
  }
  // The reader opens the pipe once the checks below are done, or after a while: were the
  // write to hold the main loop, the checks would otherwise never run.
  std::atomic<bool> released{false};
  std::string received;
  std::thread reader([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!released && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::FILE* file = std::fopen(pipe.c_str(), "r");
    if (file == nullptr) return;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) received.push_back(char(c));
    std::fclose(file);
  });
  run_in_bridge_world(
      "const h = window.webkit.messageHandlers.inkforge; window.__order = [];"
      "h.postMessage({cmd: 'write_file', args: {path: '" +
      pipe.string() +
      "', content: 'held'}})"
      "  .then((r) => window.__order.push('write ' + r));"
      "h.postMessage({cmd: 'read_file', args: {path: '" +
      note.string() +
      "'}})"
      "  .then((r) => window.__order.push('read ' + r));"
      "return 1;");
  // The shell's own service answers at once, while the write waits.
  EXPECT_EQ(post(R"({cmd: "service:event.unlisten", args: {event: "x", id: 999}})"),
            R"({"ok":null})");
  EXPECT_EQ(run_in_bridge_world("return JSON.stringify(window.__order);"), "[]");

  released = true;
  EXPECT_TRUE(pump_until(
      [] { return run_in_bridge_world("return String(window.__order.length);") == "2"; }));
  reader.join();
  EXPECT_EQ(received, "held");
  // The write answers first (a pipe cannot be synced to disk, so it reports that), then the read.
  EXPECT_EQ(run_in_bridge_world("return window.__order.map((e) => e.split(' ')[0]).join();"),
            "write,read");
  EXPECT_EQ(run_in_bridge_world("return window.__order[1];"), R"(read {"ok":"later"})");
}

TEST_F(BridgeInWebView, EventsReachOnlyListenedNamesAndCarryReplacedBadUtf8) {
  // The page watches its vault, where its own start-up made the first note: that report is
  // not this test's. Stopped first, it cannot come in between.
  EXPECT_EQ(post(R"({cmd: "watch_vault", args: {vaultPath: null}})"), R"({"ok":null})");
  capture_events();
  std::string id = post(R"({cmd: "service:event.listen", args: {event: "app://window-hide"}})");
  ASSERT_TRUE(id.starts_with(R"({"ok":)")) << id;

  // From another thread, like an assistant task would.
  std::thread([] {
    shell_->emit("test://unheard", Json::array({"/tmp/never.md"}));  // nobody listens
    shell_->emit("app://window-hide", Json(std::string("bad \xff byte")));
  }).join();
  std::string got;
  ASSERT_TRUE(pump_until([&] {
    got = run_in_page("return JSON.stringify(window.__got);");
    return got != "[]";
  }));
  EXPECT_EQ(got, "[[\"app://window-hide\",\"bad \xEF\xBF\xBD byte\"]]");
}

TEST_F(BridgeInWebView, TheWindowServiceShowsTheHiddenWindow) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(shell_->web_view()));
  gtk_widget_hide(window);
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(window); }));

  EXPECT_EQ(post(R"({cmd: "service:window.show", args: {}})"), R"({"ok":null})");

  EXPECT_TRUE(gtk_widget_get_visible(window));
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
}

TEST_F(BridgeInWebView, NothingNavigatesAwayFromThePackagedPage) {
  std::vector<std::string> loads;
  gulong handler = g_signal_connect(
      shell_->web_view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(webkit_web_view_get_uri(view));
      }),
      &loads);
  for (const char* target :
       {"https://example.com/", "file:///etc/hosts", "about:blank", "inkforge://other/"}) {
    SCOPED_TRACE(target);
    run_in_page(std::string("location.href = '") + target + "'; return 1;");
    // A navigation that was let through starts loading within milliseconds.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    pump_until([&] { return !loads.empty() || std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(loads.empty()) << loads.front();
    loads.clear();
    EXPECT_EQ(run_in_page("return location.href;"), "inkforge://localhost/index.html");
  }
  g_signal_handler_disconnect(shell_->web_view(), handler);
}

// The handler and its key live in the bridge's own script world of the main frame: the page's
// script sees neither, no function it can read shows the key, a frame a script makes has no
// handler at all, and the one port to the shell went to the page's bridge as it loaded.
TEST_F(BridgeInWebView, OnlyThePagesBridgeReachesTheShell) {
  struct Case {
    const char* what;
    const char* script;
    const char* outcome;
  } cases[] = {
      {"the page's world has no handler",
       "return String(window.webkit && window.webkit.messageHandlers &&"
       " window.webkit.messageHandlers.inkforge);",
       "undefined"},
      {"a frame a script makes has no handler",
       "const frame = document.createElement('iframe'); document.body.append(frame);"
       "try { const w = frame.contentWindow;"
       "  return String(w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.inkforge);"
       "} finally { frame.remove(); }",
       "undefined"},
      {"a second ask for the port gets none",
       "let port = 'none';"
       "const take = (e) => { port = String(e.ports && e.ports.length); };"
       "window.addEventListener('inkforge-bridge-port', take);"
       "window.dispatchEvent(new CustomEvent('inkforge-bridge-connect'));"
       "window.removeEventListener('inkforge-bridge-port', take); return port;",
       "none"},
      {"nor does a frame's ask",
       "const frame = document.createElement('iframe'); document.body.append(frame);"
       "let port = 'none';"
       "const take = (e) => { port = String(e.ports && e.ports.length); };"
       "try { const w = frame.contentWindow;"
       "  w.top.addEventListener('inkforge-bridge-port', take);"
       "  w.top.dispatchEvent(new w.CustomEvent('inkforge-bridge-connect'));"
       "  w.dispatchEvent(new w.CustomEvent('inkforge-bridge-connect'));"
       "  return port;"
       "} finally { window.removeEventListener('inkforge-bridge-port', take); frame.remove(); }",
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_in_page(c.script), c.outcome);
  }

  // No function the page's world holds, its globals' or the document's, shows the key.
  std::string frame_key = run_in_bridge_world(
      "const m = String(window.webkit.messageHandlers.inkforge.postMessage)"
      ".match(/frame: \"([^\"]+)\"/); return m ? m[1] : '';");
  ASSERT_GE(frame_key.size(), 16u) << frame_key;
  EXPECT_EQ(
      run_in_page("const key = " + dump_compact(Json(frame_key)) +
                  ";"
                  "const seen = [];"
                  "for (const name of Object.getOwnPropertyNames(window)) {"
                  "  let value; try { value = window[name]; } catch { continue; }"
                  "  if (typeof value === 'function' &&"
                  "      Function.prototype.toString.call(value).includes(key)) seen.push(name);"
                  "}"
                  "if (document.documentElement.outerHTML.includes(key)) seen.push('html');"
                  "return seen.join() || 'none';"),
      "none");

  // The page's own bridge took the shell's port (its dispatcher of events is the shell
  // transport's), and the shell still answers.
  EXPECT_TRUE(pump_until([] {
    return run_in_page("return String(typeof window.__inkforgeDispatchEvent);") == "function";
  }));
  EXPECT_EQ(post(R"({cmd: "take_opened_files", args: {}})"), R"({"ok":[]})");
}

// The page's policy holds: markup that slipped in runs no script and loads no frame, and
// nothing reaches another origin.
TEST_F(BridgeInWebView, ThePagesContentSecurityPolicyIsInForce) {
  struct Case {
    const char* what;
    std::string script;
    const char* outcome;
  } cases[] = {
      {"an inline script",
       "const s = document.createElement('script'); s.textContent = 'window.__ran = 1';"
       "document.head.append(s); await new Promise((r) => setTimeout(r, 100));"
       "return String(window.__ran);",
       "undefined"},
      {"an inline handler",
       "const d = document.createElement('div');"
       "d.innerHTML = '<img src=x onerror=\"window.__ran2 = 1\">';"
       "document.body.append(d); await new Promise((r) => setTimeout(r, 300)); d.remove();"
       "return String(window.__ran2);",
       "undefined"},
      {"eval", "try { eval('1'); return 'ran'; } catch (e) { return e.name; }", "EvalError"},
      {"a frame document",
       "const f = document.createElement('iframe'); f.srcdoc = '<p id=x>in</p>';"
       "document.body.append(f); await new Promise((r) => setTimeout(r, 300));"
       "const text = f.contentDocument && f.contentDocument.getElementById('x');"
       "f.remove(); return String(text);",
       "null"},
      {"a request to another origin",
       "let seen = 'none'; document.addEventListener('securitypolicyviolation',"
       " (e) => { seen = e.violatedDirective; }, {once: true});"
       "try { await fetch('http://127.0.0.1:9/'); } catch {}"
       "await new Promise((r) => setTimeout(r, 100)); return seen;",
       "connect-src"},
      {"the page's own files", "return String((await fetch('/index.html')).status);", "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_in_page(c.script), c.outcome);
  }
}

bool run(const std::string& command) {
  gint status = 0;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

TEST_F(BridgeInWebView, FilesDraggedFromAnotherProgramReachThePage) {
  ASSERT_TRUE(GCharPtr(g_find_program_in_path("xdotool"))) << "xdotool is not installed";
  capture_events();
  for (const char* event :
       {"window://drag-enter", "window://drag-over", "window://drag-drop", "window://drag-leave"}) {
    post(std::string(R"({cmd: "service:event.listen", args: {event: ")") + event + "\"}}");
  }
  std::vector<std::string> loads;
  g_signal_connect(
      shell_->web_view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(webkit_web_view_get_uri(view));
      }),
      &loads);
  // Side by side on the bare X server: the source at the left, the window to its right.
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(shell_->web_view())));
  gtk_window_move(window, 300, 0);

  // The drag source is another process: a window whose button drags a file URI list.
  std::filesystem::path note = *home_ / "拖入 笔记.md";
  GCharPtr uri(g_filename_to_uri(note.c_str(), nullptr, nullptr));
  const char* argv[] = {"/usr/bin/python3", INKFORGE_DRAG_SOURCE, "0", "0", uri.get(), nullptr};
  GPid source = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                            nullptr, &source, nullptr));
  ASSERT_TRUE(pump_until([] {
    return run("xdotool search --onlyvisible --name '^inkforge-drag-source$'");
  })) << "the drag source did not show";

  auto got = [] { return run_in_page("return JSON.stringify(window.__got);"); };
  auto pause = [](int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump_until([&] { return std::chrono::steady_clock::now() > until; });
  };
  pause(500);  // the source window takes input once it is drawn
  ASSERT_TRUE(run("xdotool mousemove 100 100 mousedown 1"));
  // The button goes up again whatever happens below.
  std::unique_ptr<void, void (*)(void*)> release(reinterpret_cast<void*>(1),
                                                 [](void*) { run("xdotool mouseup 1"); });
  int step = 0;
  ASSERT_TRUE(pump_until([&] {
    // Small steps with pauses, as a hand would drag: the source sees the drag start and the
    // view sees the pointer arrive.
    int x = std::min(110 + 30 * step, 800) + step % 2;
    int y = std::min(100 + 10 * step, 300);
    run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    ++step;
    pause(50);
    return x > 500 && got().find("window://drag-enter") != std::string::npos;
  })) << got();
  release.reset();
  ASSERT_TRUE(pump_until([&] { return got().find("window://drag-drop") != std::string::npos; }))
      << got();

  std::string events = got();
  std::string path = note.string();
  EXPECT_NE(events.find("[\"window://drag-enter\",{\"paths\":[\"" + path + "\"],\"position\":{"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("[\"window://drag-drop\",{\"paths\":[\"" + path + "\"],\"position\":{"),
            std::string::npos)
      << events;
  EXPECT_EQ(events.find("window://drag-leave"), std::string::npos) << events;
  // The drop was the page's: the view did not load the file.
  EXPECT_TRUE(loads.empty()) << loads.front();
  EXPECT_EQ(run_in_page("return location.href;"), "inkforge://localhost/index.html");

  kill(source, SIGTERM);
  g_spawn_close_pid(source);
}

// Two runs of this program over one home: the first writes, the second reads back.
std::string storage_phase() {
  const char* phase = std::getenv("INKFORGE_STORAGE_PHASE");
  return phase != nullptr ? phase : "";
}

TEST_F(BridgeInWebView, LocalStorageWritePhase) {
  if (storage_phase() != "write") GTEST_SKIP() << "only in the first of two runs";
  EXPECT_EQ(run_in_page("localStorage.setItem('inkforge-smoke-probe', '持久'); return 1;"), "1");
}

TEST_F(BridgeInWebView, LocalStorageReadPhase) {
  if (storage_phase() != "read") GTEST_SKIP() << "only in the second of two runs";
  EXPECT_EQ(run_in_page("return String(localStorage.getItem('inkforge-smoke-probe'));"), "持久");
}

}  // namespace
}  // namespace inkforge::gtk

#include "tray.hpp"

namespace inkforge {

std::vector<TrayMenuItem> tray_menu_items() {
  return {{std::string(kTrayShowId), "显示窗口"}, {"", ""}, {std::string(kTrayQuitId), "退出"}};
}

// Each step is tried even when the one before failed.
void show_main_window(ShellApp& app) {
  if (WindowHandle* window = app.window("main")) {
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
  }
}

void handle_tray_menu_event(ShellApp& app, std::string_view id) {
  if (id == kTrayShowId) {
    show_main_window(app);
  } else if (id == kTrayQuitId) {
    // Only the page ends the program, after it has saved (it calls exit_app).
    app.emit("app://prepare-exit", nullptr);
  }
}

void handle_termination(ShellApp& app) {
  app.emit("app://prepare-exit", Json{{"terminating", true}});
}

void handle_tray_icon_event(ShellApp& app, const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::Click && event.button == MouseButton::Left &&
      event.state == ButtonState::Up) {
    show_main_window(app);
  }
}

// Closing never ends the program: the window only hides, and the page saves meanwhile.
void handle_window_event(ShellApp& app, WindowHandle& window, WindowEvent& event) {
  if (event.kind != WindowEventKind::CloseRequested) return;
  if (event.prevent_close) event.prevent_close();
  app.emit("app://window-hide", nullptr);
  (void)window.hide();
}

}  // namespace inkforge

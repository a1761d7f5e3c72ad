#pragma once

// The tray menu and the main window's life cycle: closing hides, the tray shows or quits.

#include <string>
#include <string_view>
#include <vector>

#include "app/shell.hpp"

namespace inkforge {

inline constexpr std::string_view kTrayShowId = "show";
inline constexpr std::string_view kTrayQuitId = "quit";

struct TrayMenuItem {
  std::string id;    // empty for a separator
  std::string text;  // empty for a separator
};
// "显示窗口", a separator, "退出".
std::vector<TrayMenuItem> tray_menu_items();

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

void show_main_window(ShellApp& app);
void handle_tray_menu_event(ShellApp& app, std::string_view id);
void handle_tray_icon_event(ShellApp& app, const TrayIconEvent& event);
// A termination signal: the tray's quit, told that the program ends shortly whatever the page
// does, so that nothing waits for the user ({"terminating": true}).
void handle_termination(ShellApp& app);
void handle_window_event(ShellApp& app, WindowHandle& window, WindowEvent& event);

}  // namespace inkforge

#pragma once

// The running application as the launch-path, tray and window logic sees it. The GTK shell
// implements it; tests use fakes. No GTK here.

#include <functional>
#include <string_view>

#include "lib/platform.hpp"

namespace inkforge {

struct OpenedFilesState;

// One native window. Each operation reports whether it worked; callers that must go on after
// a failure (showing, unminimizing, focusing) ignore the answer.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual std::string_view label() const = 0;
  virtual bool show() = 0;
  virtual bool unminimize() = 0;
  virtual bool set_focus() = 0;
  virtual bool hide() = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Resized, Moved, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // Set for CloseRequested: keeps the window open.
  std::function<void()> prevent_close;
};

class ShellApp : public AppHandle {
 public:
  // The window with this label, or null when it does not exist (yet).
  virtual WindowHandle* window(std::string_view label) = 0;
  virtual OpenedFilesState& opened_files() = 0;
  // Whether a tray host (a StatusNotifierWatcher) is on the session bus.
  virtual bool tray_host_present() = 0;
};

}  // namespace inkforge

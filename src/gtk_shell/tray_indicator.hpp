#pragma once

// The tray icon on a StatusNotifier host: the menu "显示窗口" / "退出", the program's icon and
// its title. The host decides what a click does; the middle button shows the window.

#include "app/shell.hpp"
#include "lib/result.hpp"
#include "manifest.hpp"

namespace inkforge {

// Builds the menu and the indicator once; they live until the process ends. A manifest
// without a default window icon is fatal ("缺少应用图标").
[[nodiscard]] Result<void> setup_tray(ShellApp& app, const AppManifest& manifest);

}  // namespace inkforge

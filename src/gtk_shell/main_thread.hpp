#pragma once

#include <functional>

namespace inkforge::gtk {

// Runs `task` on the main loop's thread: at once when called there, else from an idle
// source. The task is owned by the source and freed with it, whether it ran or not.
void run_on_main(std::function<void()> task);

// Whether the caller is the thread that runs the main loop right now.
bool on_main_thread();

}  // namespace inkforge::gtk

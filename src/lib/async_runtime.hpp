#pragma once

#include <chrono>
#include <functional>

namespace inkforge {

// The process-wide pool for detached tasks. Created by the first `spawn_detached`, never
// destroyed: workers may still be inside a network call when the process ends, so the pool is
// deliberately leaked and the process leaves through _exit.
void spawn_detached(std::function<void()> task);

// Runs tasks one at a time, in the order given, on a thread of their own (created by the first
// call, leaked like the pool). What reads and writes the disk goes here: the main loop goes on
// drawing while a write waits for the disk, and a later request never overtakes an earlier one.
void run_in_order(std::function<void()> task);

// Waits until every task given to `run_in_order` so far has finished, or `limit` has passed.
// True when none is left.
bool wait_for_ordered(std::chrono::milliseconds limit);

// Whether the pool exists yet (it costs nothing until the first asynchronous command).
bool async_runtime_started();

}  // namespace inkforge

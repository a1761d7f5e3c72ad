#pragma once

#include <functional>

namespace inkforge {

// The process-wide pool for detached tasks. Created by the first `spawn_detached`, never
// destroyed: workers may still be inside a network call when the process ends, so the pool is
// deliberately leaked and the process leaves through _exit.
void spawn_detached(std::function<void()> task);

// Whether the pool exists yet (it costs nothing until the first asynchronous command).
bool async_runtime_started();

}  // namespace inkforge

// The threads that long network transfers (image saves, the update download) run on.
#pragma once

#include <functional>

namespace shell {

// Transfers running at once; more wait for a free thread. Each is bounded in time, so the wait
// is too.
inline constexpr int kTransferThreads = 6;

// Runs the task on a transfer thread. These are apart from the worker pool, so quitting from
// the tray or opening a window never queues behind a slow server.
void run_transfer(std::function<void()> task);

}  // namespace shell

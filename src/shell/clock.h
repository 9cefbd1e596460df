// Waiting, behind a function, so that tests run the shell's timers on a fake clock.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace shell {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void real_sleep(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

}  // namespace shell

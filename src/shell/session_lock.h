// The sign-in lock of this process: one open lock file (none when nobody is signed in).
#pragma once

#include <mutex>
#include <optional>

namespace shell {

struct SessionLock {
    std::mutex mu;
    std::optional<int> fd;  // the open, locked descriptor; guarded by mu
};

}  // namespace shell

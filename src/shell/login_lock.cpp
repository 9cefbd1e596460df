// The per-user sign-in lock.
#include "shell/commands.h"

namespace shell {

CommandResult acquire_login_lock(fw::AppHandle&, SessionLock&, const QString&) {
    return not_available("acquire_login_lock");
}

CommandResult release_login_lock(SessionLock&) { return not_available("release_login_lock"); }

}  // namespace shell

// Self-update from a disk image.
#include "shell/commands.h"

namespace shell {

CommandResult download_and_install_update(fw::AppHandle&, const QString&) {
    return not_available("download_and_install_update");
}

}  // namespace shell

// Windows of a secondary instance, built in its own data store.
#include "shell/commands.h"

namespace shell {

CommandResult create_secondary_window(fw::AppHandle&, const QJsonObject&) {
    return not_available("create_secondary_window");
}

}  // namespace shell

// Windows of a secondary instance, built in its own data store.
#include "shell/commands.h"

namespace shell {

CommandResult create_secondary_window(fw::AppHandle&, const QJsonObject&) {
    return not_available("create_secondary_window");
}

}  // namespace shell

#include "shell/secondary_window.h"

namespace shell {

// The script itself comes with the secondary-window work; until then the store alone is set.
void add_secondary_window_shim(fw::WindowBuildOptions&) {}

}  // namespace shell

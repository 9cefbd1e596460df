// Windows of a secondary instance: the injected window script and the command that builds
// windows in the instance's own data store.
#pragma once

#include "framework/app_handle.h"

namespace shell {

// The injected window script (src/shell/js/secondary-window.js) as compiled in.
const QString& secondary_window_script();

// Adds the injected window script to a window's main frame, before the page's own scripts, on
// every load.
void add_secondary_window_shim(fw::WindowBuildOptions& options);

}  // namespace shell

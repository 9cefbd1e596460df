// Windows of a secondary instance: the injected window script and the command that builds
// windows in the instance's own data store.
#pragma once

#include "framework/app_handle.h"

namespace shell {

// Adds the injected window script to a window's main frame.
void add_secondary_window_shim(fw::WindowBuildOptions& options);

}  // namespace shell

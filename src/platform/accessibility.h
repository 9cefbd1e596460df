// Whether this process may post synthetic input. On X11 that means a reachable display with the
// XTEST extension; there is no per-application permission to ask for.
#pragma once

namespace platform {

bool accessibility_trusted();

}  // namespace platform

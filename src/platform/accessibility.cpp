#include "platform/accessibility.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform {

bool accessibility_trusted() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension(d, &event_base, &error_base, &major, &minor);
    XCloseDisplay(d);
    return ok;
}

}  // namespace platform

// Trust to post synthetic input: a reachable X display that offers the XTEST extension.
#include "platform/accessibility.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform {

bool accessibility_trusted() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    const bool has_xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
    XCloseDisplay(display);
    return has_xtest;
}

}  // namespace platform

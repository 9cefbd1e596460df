// A plain X client for whole-app tests: maps a window at a given place and prints each button and
// key event it receives as one JSON line (root coordinates, button number, keysym name).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), std::atoi(argv[1]), std::atoi(argv[2]),
                      static_cast<unsigned>(std::atoi(argv[3])),
                      static_cast<unsigned>(std::atoi(argv[4])), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window, "qv-x-recorder");
    XMapRaised(display, window);
    XEvent event;
    do XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    std::printf("{\"type\":\"ready\"}\n");
    std::fflush(stdout);

    // Runs until the test closes stdin or ends the process.
    for (;;) {
        if (!XPending(display)) {
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            poll(fds, 2, 200);
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char c;
                if (read(STDIN_FILENO, &c, 1) <= 0) break;
            }
            continue;
        }
        XNextEvent(display, &event);
        switch (event.type) {
            case ButtonPress:
            case ButtonRelease:
                // Like a click-to-focus desktop: typed keys follow a click into the window.
                if (event.type == ButtonPress)
                    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                std::printf("{\"type\":\"%s\",\"x\":%d,\"y\":%d,\"button\":%u}\n",
                            event.type == ButtonPress ? "down" : "up", event.xbutton.x_root,
                            event.xbutton.y_root, event.xbutton.button);
                break;
            case KeyPress: {
                char text[8];
                KeySym keysym = NoSymbol;
                XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                const char* name = XKeysymToString(keysym);
                std::printf("{\"type\":\"key\",\"keysym\":\"%s\"}\n", name ? name : "");
                break;
            }
            default:
                break;
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}

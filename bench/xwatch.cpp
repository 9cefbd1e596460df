// Reports every top-level window mapped on the X display: one line "<monotonic ns> <window id>
// <_NET_WM_PID> <name>" on stdout, flushed at once, until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>

namespace {

long long now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

std::string window_name(Display* d, Window w) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long n, rest;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &rest,
                           &data) == Success &&
        data && n) {
        out.assign(reinterpret_cast<char*>(data), n);
    } else {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            out = name;
            XFree(name);
        }
    }
    if (data) XFree(data);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

long window_pid(Display* d, Window w) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n, rest;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &rest,
                           &data) == Success &&
        data && n)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

void report(Display* d, Window w, long long at) {
    std::printf("%lld %lu %ld %s\n", at, w, window_pid(d, w), window_name(d, w).c_str());
    std::fflush(stdout);
}

int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}  // a window may be gone before we look

}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(d);
    // Clients create their top-level windows as children of the root; the window manager then
    // moves them into frames, so each one is watched by itself from its creation on.
    XSelectInput(d, root, SubstructureNotifyMask);
    std::printf("ready\n");
    std::fflush(stdout);
    std::set<Window> reported;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        const long long at = now_ns();
        if (e.type == CreateNotify && e.xcreatewindow.parent == root &&
            !e.xcreatewindow.override_redirect) {
            const Window w = e.xcreatewindow.window;
            XSelectInput(d, w, StructureNotifyMask);
            XWindowAttributes attrs;
            // Mapped before we asked: late by the time it took us to look.
            if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state != IsUnmapped &&
                reported.insert(w).second)
                report(d, w, at);
        } else if (e.type == MapNotify && e.xmap.event == e.xmap.window &&
                   !e.xmap.override_redirect) {
            if (reported.insert(e.xmap.window).second) report(d, e.xmap.window, at);
        } else if (e.type == DestroyNotify && e.xdestroywindow.event == e.xdestroywindow.window) {
            reported.erase(e.xdestroywindow.window);
        }
    }
}

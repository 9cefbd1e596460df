// The X11 input injector: XTest events, with keys typed through keysyms of the current layout.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

// clang-format off
// Qt first: the X headers define macros (None, Bool, KeyPress) that Qt's names collide with.
#include "platform/input_injector.h"
#include "platform/screen_points.h"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>
// clang-format on

namespace platform {
namespace {

// A saturated wheel value would otherwise post billions of clicks and hold the caller for
// hours; no real wheel gesture comes near this many lines in one event.
constexpr int kMaxWheelClicks = 1000;

fw::Err simulate_error(const char* what) {
    return fw::err(QStringLiteral("simulating input failed: (%1)").arg(QLatin1String(what)));
}

KeySym named_keysym(NamedKey key) {
    switch (key) {
        case NamedKey::Alt:
            return XK_Alt_L;
        case NamedKey::Backspace:
            return XK_BackSpace;
        case NamedKey::CapsLock:
            return XK_Caps_Lock;
        case NamedKey::Control:
            return XK_Control_L;
        case NamedKey::Delete:
            return XK_Delete;
        case NamedKey::DownArrow:
            return XK_Down;
        case NamedKey::End:
            return XK_End;
        case NamedKey::Return:
            return XK_Return;
        case NamedKey::Escape:
            return XK_Escape;
        case NamedKey::Home:
            return XK_Home;
        case NamedKey::LeftArrow:
            return XK_Left;
        case NamedKey::Meta:
            return XK_Super_L;
        case NamedKey::PageDown:
            return XK_Next;
        case NamedKey::PageUp:
            return XK_Prior;
        case NamedKey::RightArrow:
            return XK_Right;
        case NamedKey::Shift:
            return XK_Shift_L;
        case NamedKey::Space:
            return XK_space;
        case NamedKey::Tab:
            return XK_Tab;
        case NamedKey::UpArrow:
            return XK_Up;
    }
    return NoSymbol;
}

// Keycodes this process remapped to type characters the layout lacks, oldest first. They stay
// mapped after use: restoring them at once would race clients that still translate the events.
std::mutex g_remap_mu;
std::vector<KeyCode> g_remapped;

// Counts X errors in place of Xlib's default handler, which would end the process.
int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

class XTestInjector final : public InputInjector {
  public:
    XTestInjector(Display* display, std::vector<ScreenScale> screens)
        : display_(display), screens_(std::move(screens)) {}
    ~XTestInjector() override {
        XSync(display_, False);
        XCloseDisplay(display_);
    }

    // The point is in points, as the page measured the screen; X takes device pixels.
    fw::Result<void> move_to(int x, int y) override {
        const QPoint pixel = to_device_pixels({x, y}, screens_);
        if (!XTestFakeMotionEvent(display_, DefaultScreen(display_), pixel.x(), pixel.y(),
                                  CurrentTime))
            return simulate_error("failed creating event to move the mouse");
        XFlush(display_);
        return {};
    }

    fw::Result<void> button(MouseButton button, bool press) override {
        const unsigned number = button == MouseButton::Left     ? 1
                                : button == MouseButton::Middle ? 2
                                                                : 3;
        if (!XTestFakeButtonEvent(display_, number, press, CurrentTime))
            return simulate_error("failed creating event to enter mouse button");
        XFlush(display_);
        return {};
    }

    fw::Result<void> scroll_lines(int lines) override {
        // X has no wheel axis in its core protocol: buttons 4 and 5 are one line up and down.
        const unsigned number = lines > 0 ? 5 : 4;
        const int clicks =
            std::min(std::abs(static_cast<long>(lines)), static_cast<long>(kMaxWheelClicks));
        for (int i = 0; i < clicks; ++i) {
            if (!XTestFakeButtonEvent(display_, number, True, CurrentTime) ||
                !XTestFakeButtonEvent(display_, number, False, CurrentTime))
                return simulate_error("failed creating event to scroll");
        }
        XFlush(display_);
        return {};
    }

    fw::Result<void> key(const Key& key, bool press) override {
        const auto stroke = resolve(key);
        if (!stroke.keycode) return simulate_error("failed creating event to enter key");
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        bool ok = true;
        if (press) {
            if (stroke.shifted) ok = ok && XTestFakeKeyEvent(display_, shift, True, CurrentTime);
            ok = ok && XTestFakeKeyEvent(display_, stroke.keycode, True, CurrentTime);
        } else {
            ok = ok && XTestFakeKeyEvent(display_, stroke.keycode, False, CurrentTime);
            if (stroke.shifted) ok = ok && XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        }
        if (!ok) return simulate_error("failed creating event to enter key");
        XFlush(display_);
        return {};
    }

  private:
    struct Stroke {
        KeyCode keycode = 0;
        bool shifted = false;
    };

    // The keycode and Shift level that produce the key, remapping a spare keycode for a
    // character the layout cannot type.
    Stroke resolve(const Key& key) {
        KeySym sym = NoSymbol;
        char32_t ch = 0;
        if (const auto* named = std::get_if<NamedKey>(&key)) {
            sym = named_keysym(*named);
        } else {
            ch = std::get<char32_t>(key);
            sym = xkb_utf32_to_keysym(ch);
            if (sym == NoSymbol) return {};
        }

        std::lock_guard lock(g_remap_mu);
        int min_code = 0, max_code = 0, per_code = 0;
        XDisplayKeycodes(display_, &min_code, &max_code);
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code),
                                          max_code - min_code + 1, &per_code);
        if (!map) return {};
        auto at = [&](int code, int level) { return map[(code - min_code) * per_code + level]; };
        auto types = [&](KeySym candidate) {
            return candidate == sym ||
                   (ch && candidate != NoSymbol && xkb_keysym_to_utf32(candidate) == ch);
        };

        Stroke found;
        for (int code = min_code; code <= max_code && !found.keycode; ++code) {
            for (int level = 0; level < std::min(per_code, 2); ++level) {
                if (types(at(code, level))) {
                    found = {static_cast<KeyCode>(code), level == 1};
                    break;
                }
            }
        }
        if (!found.keycode) {
            KeyCode spare = 0;
            for (int code = max_code; code >= min_code && !spare; --code) {
                bool empty = true;
                for (int level = 0; level < per_code; ++level)
                    empty = empty && at(code, level) == NoSymbol;
                if (empty) spare = static_cast<KeyCode>(code);
            }
            if (!spare && !g_remapped.empty()) spare = g_remapped.front();
            if (spare) found = remap(spare, sym);
        }
        XFree(map);
        return found;
    }

    Stroke remap(KeyCode code, KeySym sym) {
        KeySym syms[2] = {sym, sym};
        g_x_errors = 0;
        auto previous = XSetErrorHandler(count_x_error);
        XChangeKeyboardMapping(display_, code, 2, syms, 1);
        XSync(display_, False);
        XSetErrorHandler(previous);
        if (g_x_errors) return {};
        std::erase(g_remapped, code);
        g_remapped.push_back(code);
        return {code, false};
    }

    Display* display_;
    std::vector<ScreenScale> screens_;
};

}  // namespace

fw::Result<std::unique_ptr<InputInjector>> open_input_injector() {
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        if (display) XCloseDisplay(display);
        return fw::err(
            QStringLiteral("no connection could be established: (failed creating event source)"));
    }
    return std::unique_ptr<InputInjector>(
        std::make_unique<XTestInjector>(display, current_screen_scales()));
}

}  // namespace platform

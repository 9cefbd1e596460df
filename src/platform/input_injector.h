// Posting synthetic pointer, wheel and keyboard events to the desktop.
#pragma once

#include <QString>
#include <memory>
#include <variant>

#include "framework/result.h"

namespace platform {

enum class MouseButton { Left, Middle, Right };

// The keys a remote peer may name; every other key is given as the character it types.
enum class NamedKey {
    Alt,
    Backspace,
    CapsLock,
    Control,
    Delete,
    DownArrow,
    End,
    Return,
    Escape,
    Home,
    LeftArrow,
    Meta,
    PageDown,
    PageUp,
    RightArrow,
    Shift,
    Space,
    Tab,
    UpArrow,
};

using Key = std::variant<NamedKey, char32_t>;

// One open connection to the input system. Each call posts its events at once and fails with
// the text of the event it could not create.
class InputInjector {
  public:
    virtual ~InputInjector() = default;

    // Moves the pointer to a point of the desktop (origin top-left, y downwards), given in the
    // points pages measure the screen in; on a scaled screen it lands on the matching device
    // pixel.
    virtual fw::Result<void> move_to(int x, int y) = 0;
    // Presses or releases a button where the pointer is.
    virtual fw::Result<void> button(MouseButton button, bool press) = 0;
    // Scrolls vertically by whole lines; positive moves the content down, as a browser does
    // for a positive wheel delta.
    virtual fw::Result<void> scroll_lines(int lines) = 0;
    // Presses or releases the key that types `key` on the current keyboard layout.
    virtual fw::Result<void> key(const Key& key, bool press) = 0;
};

// Opens the desktop's input system; fails with the connection text when it refuses.
fw::Result<std::unique_ptr<InputInjector>> open_input_injector();

}  // namespace platform

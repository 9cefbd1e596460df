#include "shell/window_events.h"

#include "shell/commands.h"
#include "shell/pinned_windows.h"
#include "shell/tray.h"

namespace shell {
namespace {

const QString kMain = QStringLiteral("main");

QStringList pinned_labels(PinnedWindows& pinned) {
    std::lock_guard lock(pinned.mu);
    return QStringList(pinned.labels.begin(), pinned.labels.end());
}

// Pinned windows stay above others: each is on top whenever it gains or loses focus, and is
// raised again whenever another window takes focus. Window operations can raise focus events
// of their own, so they run on a copy of the set, never under its lock.
void on_focus_changed(fw::AppHandle& app, PinnedWindows& pinned, const QString& label,
                      bool focused) {
    const QStringList labels = pinned_labels(pinned);
    if (labels.contains(label)) {
        (void)app.set_always_on_top(label, true);
        if (!focused) return;
    } else if (!focused) {
        (void)app.set_always_on_top(label, false);
        return;
    }
    for (const QString& other : labels) {
        if (other == label || !app.has_window(other)) continue;
        (void)app.set_always_on_top(other, false);
        (void)app.set_always_on_top(other, true);
    }
}

}  // namespace

bool restore_windows_on_reopen(fw::AppHandle& app, bool has_visible_windows) {
    bool handled = false;
    if (app.has_window(kMain)) {
        bool bring = !has_visible_windows;
        if (!bring) bring = app.is_minimized(kMain).value_or(false);
        // A failed visibility query counts as visible, so it never brings the window forward.
        if (!bring) bring = !app.is_visible(kMain).value_or(true);
        if (bring) {
            bring_window_forward(app, kMain);
            handled = true;
        }
    }
    for (const QString& label : app.window_labels()) {
        if (label == kMain || !app.is_minimized(label).value_or(false)) continue;
        (void)app.unminimize(label);
        (void)app.show(label);
        (void)app.set_focus(label);
        handled = true;
    }
    return handled;
}

void handle_run_event(fw::AppHandle& app, fw::RunEvent& event) {
    switch (event.kind) {
        case fw::RunEvent::Kind::ExitRequested:
            // The process ends only through its own quit paths, never because a window closed.
            event.prevent_exit();
            break;
        case fw::RunEvent::Kind::Reopen:
            if (!restore_windows_on_reopen(app, event.has_visible_windows))
                launch_new_instance(app);
            break;
        case fw::RunEvent::Kind::Other:
            break;
    }
}

void handle_window_event(fw::AppHandle& app, const QString& label, const fw::WindowEvent& event) {
    auto* pinned = app.state().get<PinnedWindows>();
    if (!pinned) return;
    switch (event.kind) {
        case fw::WindowEvent::Kind::Destroyed: {
            std::lock_guard lock(pinned->mu);
            pinned->labels.remove(label);
            break;
        }
        case fw::WindowEvent::Kind::FocusChanged:
            on_focus_changed(app, *pinned, label, event.focused);
            break;
        case fw::WindowEvent::Kind::Hidden:
            // The tray is the way back to a hidden main window: without a tray host the window
            // goes to the window list of the desktop instead, minimised.
            if (label == kMain && !app.tray_available()) (void)app.minimize(kMain);
            break;
        case fw::WindowEvent::Kind::Other:
            break;
    }
}

CommandResult set_window_pinned(fw::AppHandle& app, PinnedWindows& pinned, const QString& label,
                                bool pin) {
    {
        std::lock_guard lock(pinned.mu);
        if (pin)
            pinned.labels.insert(label);
        else
            pinned.labels.remove(label);
    }
    // Outside the lock: changing the window level can deliver focus events, whose handler
    // takes the same lock on this thread.
    (void)app.set_always_on_top(label, pin);
    return QJsonValue();
}

}  // namespace shell

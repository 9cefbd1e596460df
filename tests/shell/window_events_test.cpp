// Run events (exit refused, reopen), hiding the main window and pinned windows over the fake
// application.
#include "shell/window_events.h"

#include <gtest/gtest.h>

#include "fake_app.h"
#include "shell/commands.h"
#include "shell/pinned_windows.h"

namespace {

FakeWindow window(bool visible, bool minimized = false) {
    FakeWindow w;
    w.visible = visible;
    w.minimized = minimized;
    return w;
}

TEST(RunEvents, EveryExitRequestIsRefused) {
    FakeApp app;
    for (int code : {0, 1, 101}) {
        fw::RunEvent e{fw::RunEvent::Kind::ExitRequested, code};
        shell::handle_run_event(app, e);
        EXPECT_TRUE(e.exit_prevented) << code;
    }
    EXPECT_TRUE(app.calls.isEmpty());
}

TEST(RunEvents, ReopenDecisions) {
    struct Case {
        const char* what;
        QMap<QString, FakeWindow> windows;
        bool has_visible_windows;
        bool handled;
        QStringList restored;  // windows that end up visible, not minimised and focused
    };
    FakeWindow failing = window(true);
    failing.fail_queries = true;
    const Case cases[] = {
        {"main hidden (never shown)", {{"main", window(false)}}, true, true, {"main"}},
        {"nothing visible", {{"main", window(true)}}, false, true, {"main"}},
        {"main and two pop-outs minimised",
         {{"main", window(true, true)},
          {"dm-1", window(false, true)},
          {"room-2", window(true, true)}},
         true,
         true,
         {"main", "dm-1", "room-2"}},
        {"main on screen, nothing minimised",
         {{"main", window(true)}, {"dm-1", window(true)}, {"room-2", window(false)}},
         true,
         false,
         {}},
        {"no main window, nothing minimised", {{"dm-1", window(true)}}, true, false, {}},
        {"no main window, a minimised pop-out",
         {{"dm-1", window(true, true)}},
         true,
         true,
         {"dm-1"}},
        {"main's queries fail: counts as on screen", {{"main", failing}}, true, false, {}},
        {"only a pop-out is minimised",
         {{"main", window(true)}, {"dm-1", window(true, true)}},
         true,
         true,
         {"dm-1"}},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.windows = c.windows;
        EXPECT_EQ(shell::restore_windows_on_reopen(app, c.has_visible_windows), c.handled)
            << c.what;
        for (const QString& label : c.restored) {
            const FakeWindow& w = app.windows[label];
            EXPECT_TRUE(w.visible && !w.minimized && w.focused)
                << c.what << ": " << label.toStdString();
        }
        if (c.restored.isEmpty()) EXPECT_TRUE(app.calls.isEmpty()) << c.what;
    }
}

TEST(RunEvents, ReopenThroughTheRunEventBringsTheMainWindowForward) {
    FakeApp app;
    app.windows["main"] = window(false);
    app.windows["main"].always_on_top = true;
    fw::RunEvent e{fw::RunEvent::Kind::Reopen};
    e.has_visible_windows = false;
    shell::handle_run_event(app, e);
    EXPECT_FALSE(e.exit_prevented);
    EXPECT_EQ(app.calls, (QStringList{"unminimize:main", "show:main", "set_focus:main",
                                      "set_always_on_top:main=false"}));
}

// Hiding the main window hides it into the tray; with no tray host there the window is
// minimised instead, so that the desktop's window list still leads back to it.
TEST(WindowEvents, AMainWindowHiddenWithoutATrayHostIsMinimisedInstead) {
    struct Case {
        const char* what;
        QString label;
        bool tray_host;
        QStringList calls;
    };
    const Case cases[] = {
        {"main, no tray host", "main", false, {"minimize:main"}},
        {"main, with a tray host", "main", true, {}},
        {"a pop-out, no tray host", "dm-1", false, {}},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.states.manage(std::make_shared<shell::PinnedWindows>());
        app.tray_host = c.tray_host;
        app.windows["main"] = window(false);
        app.windows["dm-1"] = window(false);
        shell::handle_window_event(app, c.label, {fw::WindowEvent::Kind::Hidden});
        EXPECT_EQ(app.calls, c.calls) << c.what;
    }
}

class Pinning : public ::testing::Test {
  protected:
    void SetUp() override {
        app.states.manage(pinned);
        for (const char* label : {"room-a", "dm-b", "cam-c"}) app.windows[label] = window(true);
    }
    void focus(const QString& label, bool focused) {
        shell::handle_window_event(app, label, {fw::WindowEvent::Kind::FocusChanged, focused});
    }
    QStringList take_calls() { return std::exchange(app.calls, {}); }

    FakeApp app;
    std::shared_ptr<shell::PinnedWindows> pinned = std::make_shared<shell::PinnedWindows>();
};

TEST_F(Pinning, PinnedWindowsStayAboveWhateverTakesFocus) {
    ASSERT_TRUE(shell::set_window_pinned(app, *pinned, "room-a", true).ok());
    EXPECT_EQ(take_calls(), QStringList{"set_always_on_top:room-a=true"});
    EXPECT_TRUE(pinned->labels.contains("room-a"));

    focus("dm-b", true);  // room-a is lowered and raised again above dm-b
    EXPECT_EQ(take_calls(),
              (QStringList{"set_always_on_top:room-a=false", "set_always_on_top:room-a=true"}));
    focus("dm-b", false);  // not pinned: loses any on-top flag
    EXPECT_EQ(take_calls(), QStringList{"set_always_on_top:dm-b=false"});
    focus("room-a", true);
    EXPECT_EQ(take_calls(), QStringList{"set_always_on_top:room-a=true"});
    focus("room-a", false);
    EXPECT_EQ(take_calls(), QStringList{"set_always_on_top:room-a=true"});
    EXPECT_TRUE(app.windows["room-a"].always_on_top);

    shell::handle_window_event(app, "room-a", {fw::WindowEvent::Kind::Destroyed});
    app.windows.remove("room-a");
    EXPECT_TRUE(pinned->labels.isEmpty());
    focus("dm-b", true);
    EXPECT_TRUE(take_calls().isEmpty());
}

TEST_F(Pinning, WindowsCreatedOnTopLoseItAtTheirFirstBlurAndUnpinningIsHarmless) {
    app.windows["cam-c"].always_on_top = true;
    focus("cam-c", false);
    EXPECT_FALSE(app.windows["cam-c"].always_on_top);

    ASSERT_TRUE(shell::set_window_pinned(app, *pinned, "dm-b", false).ok());  // never pinned
    EXPECT_EQ(take_calls().last(), "set_always_on_top:dm-b=false");
    EXPECT_TRUE(pinned->labels.isEmpty());

    // A pinned label whose window is gone is skipped when another window takes focus.
    ASSERT_TRUE(shell::set_window_pinned(app, *pinned, "gone-1", true).ok());
    take_calls();
    focus("dm-b", true);
    EXPECT_TRUE(take_calls().isEmpty());
}

// Changing a window's level can deliver focus events at once, whose handler takes the lock of
// the set on the same thread: window operations must never run under it.
class LockCheckingApp : public FakeApp {
  public:
    std::shared_ptr<shell::PinnedWindows> pinned;
    int under_lock = 0;
    fw::Result<void> set_always_on_top(const QString& label, bool on_top) override {
        if (pinned->mu.try_lock())
            pinned->mu.unlock();
        else
            ++under_lock;
        return FakeApp::set_always_on_top(label, on_top);
    }
};

TEST(PinningLocks, NoWindowOperationRunsUnderTheLock) {
    LockCheckingApp app;
    app.pinned = std::make_shared<shell::PinnedWindows>();
    app.states.manage(app.pinned);
    app.windows["room-a"] = window(true);
    app.windows["dm-b"] = window(true);
    ASSERT_TRUE(shell::set_window_pinned(app, *app.pinned, "room-a", true).ok());
    shell::handle_window_event(app, "dm-b", {fw::WindowEvent::Kind::FocusChanged, true});
    shell::handle_window_event(app, "room-a", {fw::WindowEvent::Kind::FocusChanged, false});
    EXPECT_EQ(app.calls.size(), 4);
    EXPECT_EQ(app.under_lock, 0);
}

}  // namespace

// The tray: the window list and its order, the menu rows, the poller on a fake clock, menu and
// icon events, and starting a further copy.
#include "shell/tray.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "bundle_fixture.h"
#include "fake_app.h"
#include "shell/started_program.h"
#include "shell/window_events.h"

namespace {

FakeWindow titled(const QString& title, bool visible = true, bool minimized = false) {
    FakeWindow w;
    w.title = title;
    w.visible = visible;
    w.minimized = minimized;
    return w;
}

QStringList texts(const shell::WindowList& list) {
    QStringList out;
    for (const auto& e : list) out << e.label + u'=' + e.text;
    return out;
}

TEST(WindowList, WhichWindowsAreListedAndInWhatOrder) {
    FakeApp app;
    FakeWindow failing = titled("Broken");
    failing.fail_queries = true;
    app.windows = {
        {"main", titled("Quelvane")},            // never listed
        {"dm-2", titled("beta")},                //
        {"room-9", titled("alpha")},             // ties with Alpha: ordered by label
        {"dm-1", titled("Alpha")},               //
        {"dm-3", titled("\u00c9mile")},          // É sorts after every ASCII letter
        {"dm-4", titled("zed")},                 //
        {"dm-5", titled("\u212aelvin")},         // Kelvin sign: lower-cases to k
        {"dm-6", titled("\u0130nbox")},          // dotted capital I: i and a combining dot
        {"room-1", titled("Room 2")},            //
        {"room-2", titled("Room")},              // a proper prefix comes first
        {"gift-1", titled("   ")},               // blank: Untitled Window
        {"cam-1", titled("Cam", false)},         // hidden: not listed
        {"cam-2", titled("Gift", false, true)},  // minimised: listed whatever its visibility
        {"cam-3", failing},                      // queries fail: not listed
    };
    EXPECT_EQ(texts(shell::collect_window_entries(app)),
              (QStringList{"dm-1=Alpha", "room-9=alpha", "dm-2=beta", "cam-2=Gift (minimized)",
                           "dm-6=\u0130nbox", "dm-5=\u212aelvin", "room-2=Room", "room-1=Room 2",
                           "gift-1=Untitled Window", "dm-4=zed", "dm-3=\u00c9mile"}));
}

TEST(WindowList, MenuRowsWithAndWithoutWindows) {
    using fw::MenuItem;
    const fw::Menu bare{MenuItem::item("show", "Open Quelvane"),
                        MenuItem::item("new-login", "New Login Window"),
                        MenuItem::item("quit", "Quit")};
    EXPECT_EQ(shell::tray_menu_rows({}), bare);

    const fw::Menu listed{MenuItem::item("show", "Open Quelvane"),
                          MenuItem::separator(),
                          MenuItem::item("", "Windows", false),
                          MenuItem::item("window:dm-1", "Alice"),
                          MenuItem::item("window:room-2", "Lobby (minimized)"),
                          MenuItem::separator(),
                          MenuItem::item("new-login", "New Login Window"),
                          MenuItem::item("quit", "Quit")};
    EXPECT_EQ(shell::tray_menu_rows({{"dm-1", "Alice"}, {"room-2", "Lobby (minimized)"}}), listed);
}

struct StopPolling {};

TEST(WindowList, ThePollerRebuildsOncePerChangeAndNeverWhenIdle) {
    FakeApp app;
    app.trays.push_back(fw::TrayConfig{shell::kTrayId});
    app.windows = {{"main", titled("Quelvane")}, {"dm-1", titled("Alice")}};
    // What happens on the fake clock before each poll; the poller stops after the last.
    const std::vector<std::function<void()>> script = {
        [] {},
        [&] { app.windows["dm-1"].title = "Alice (2)"; },  // an unread counter in the title
        [] {},
        [&] { app.windows["dm-1"].minimized = true; },
        [&] { app.windows["main"].visible = false; },  // the main window is never listed
        [&] { app.windows["room-1"] = titled("Lobby"); },
        [] {},
    };
    size_t tick = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    auto sleep = [&](std::chrono::milliseconds d) {
        sleeps.push_back(d);
        if (tick == script.size()) throw StopPolling{};
        script[tick++]();
    };
    EXPECT_THROW(shell::watch_window_list(app, sleep), StopPolling);
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(script.size() + 1,
                                                             std::chrono::milliseconds(800)));
    ASSERT_EQ(app.tray_menus.size(), 3u);
    EXPECT_EQ(app.tray_menus[0].at(3).text, "Alice (2)");
    EXPECT_EQ(app.tray_menus[1].at(3).text, "Alice (2) (minimized)");
    EXPECT_EQ(app.tray_menus[2].at(3).id, "window:dm-1");
    EXPECT_EQ(app.tray_menus[2].at(4).id, "window:room-1");
}

// The loop going away while a poll waits for the main thread: the task it posted is dropped unrun,
// or refused. The poller goes on sleeping, never blocked on an answer that cannot come.
struct LoopGone : FakeApp {
    bool accepts = true;
    bool run_on_main(std::function<void()> fn) override {
        std::function<void()> dropped = std::move(fn);  // destroyed here, never run
        return accepts;
    }
};

TEST(WindowList, ThePollerOutlivesTheLoop) {
    for (bool accepts : {true, false}) {
        LoopGone app;
        app.accepts = accepts;
        app.trays.push_back(fw::TrayConfig{shell::kTrayId});
        app.windows = {{"main", titled("Quelvane")}, {"dm-1", titled("Alice")}};
        int polls = 0;
        auto sleep = [&](std::chrono::milliseconds) {
            if (++polls == 3) throw StopPolling{};
            app.windows["room-1"] = titled("Lobby");
        };
        EXPECT_THROW(shell::watch_window_list(app, sleep), StopPolling);
        EXPECT_TRUE(app.tray_menus.empty());
    }
}

TEST(TrayEvents, MenuItems) {
    FakeApp app;
    app.windows = {{"main", titled("Quelvane", false)}, {"dm-1", titled("Alice", false, true)}};
    app.windows["main"].always_on_top = true;
    app.windows["dm-1"].always_on_top = true;

    shell::handle_tray_menu_event(app, "window:dm-1");  // restored; pinned state untouched
    EXPECT_EQ(app.calls, (QStringList{"unminimize:dm-1", "show:dm-1", "set_focus:dm-1"}));
    EXPECT_TRUE(app.windows["dm-1"].always_on_top);

    app.calls.clear();
    for (const char* id : {"window:gone", "", "something-else"})
        shell::handle_tray_menu_event(app, id);
    EXPECT_TRUE(app.calls.isEmpty());

    shell::handle_tray_menu_event(app, "show");
    const FakeWindow& main = app.windows["main"];
    EXPECT_TRUE(main.visible && main.focused && !main.always_on_top);

    shell::handle_tray_menu_event(app, "quit");  // the quit task asks first; nobody answers
    ASSERT_EQ(app.dialogs.size(), 1u);
    EXPECT_EQ(app.dialogs[0].title, "Quit Quelvane");
    EXPECT_TRUE(app.emitted.empty());
}

TEST(TrayEvents, OnlyALeftClickReleaseBringsTheMainWindowForward) {
    using E = fw::TrayIconEvent;
    const E ignored[] = {{E::Kind::Click, E::Button::Left, E::State::Down},
                         {E::Kind::Click, E::Button::Right, E::State::Up},
                         {E::Kind::Click, E::Button::Middle, E::State::Up},
                         {E::Kind::DoubleClick},
                         {E::Kind::Enter},
                         {E::Kind::Move},
                         {E::Kind::Leave}};
    FakeApp app;
    app.windows["main"] = titled("Quelvane", false);
    for (const E& e : ignored) shell::handle_tray_icon_event(app, e);
    EXPECT_TRUE(app.calls.isEmpty());
    shell::handle_tray_icon_event(app, {E::Kind::Click, E::Button::Left, E::State::Up});
    EXPECT_EQ(app.calls, (QStringList{"unminimize:main", "show:main", "set_focus:main",
                                      "set_always_on_top:main=false"}));
}

// The further instance is this executable once more, from a build folder as from a bundle, and
// it carries the mark that keeps it from being handed back to the running copy.
TEST(NewInstance, StartsThisExecutableMarkedAsAFurtherInstance) {
    EXPECT_FALSE(shell::launch_new_instance_of(std::nullopt));
    QTemporaryDir root;
    const QString build = root.path() + "/build/quelvane";
    const QString installed = root.path() + "/lib/Quelvane.app/Contents/MacOS/quelvane";
    for (const QString& exe : {build, installed}) {
        const QString marker = exe + ".started";
        write_test_file(exe,
                        "#!/bin/sh\necho \"$QUELVANE_NEW_INSTANCE\" > '" + marker.toUtf8() +
                            ".part' && mv '" + marker.toUtf8() + ".part' '" + marker.toUtf8() +
                            "'\n",
                        0755);
        EXPECT_TRUE(shell::launch_new_instance_of(exe)) << exe.toStdString();
        EXPECT_EQ(wait_for_test_file(marker), "1\n") << exe.toStdString();
    }
    EXPECT_FALSE(shell::launch_new_instance_of(root.path() + "/missing/quelvane"));
}

// "New Login Window" and a reopen that nothing else answered start the program this copy was
// started from, by its path: after an upgrade renamed a new executable over the old one, that is
// the new program. A start that fails (the program was removed, or its path never known) is told
// to the user.
TEST(NewInstance, StartsTheProgramByItsPathAsStartedAndSaysWhenItCannot) {
    QTemporaryDir root;
    const QString exe = root.path() + "/lib/Quelvane.app/Contents/MacOS/quelvane";
    const QString marker = exe + ".started";
    const std::pair<const char*, void (*)(FakeApp&)> routes[] = {
        {"New Login Window", [](FakeApp& app) { shell::handle_tray_menu_event(app, "new-login"); }},
        {"a reopen with the main window on screen",
         [](FakeApp& app) {
             fw::RunEvent e{fw::RunEvent::Kind::Reopen};
             e.has_visible_windows = true;
             shell::handle_run_event(app, e);
         }},
    };
    for (const auto& [what, start] : routes) {
        FakeApp app;
        app.windows["main"] = titled("Quelvane");
        app.states.manage(std::make_shared<shell::StartedProgram>(shell::StartedProgram{exe}));
        write_test_file(exe, "#!/bin/sh\nexit 1\n", 0755);
        // The upgrade: the new file is written beside the old one and renamed over it.
        write_test_file(exe + ".new",
                        "#!/bin/sh\necho \"new $QUELVANE_NEW_INSTANCE\" > '" +
                            QFile::encodeName(marker) + ".part' && mv '" +
                            QFile::encodeName(marker) + ".part' '" + QFile::encodeName(marker) +
                            "'\n",
                        0755);
        ASSERT_EQ(::rename(QFile::encodeName(exe + ".new"), QFile::encodeName(exe)), 0);
        QFile::remove(marker);
        start(app);
        EXPECT_EQ(wait_for_test_file(marker), "new 1\n") << what;
        EXPECT_TRUE(app.dialogs.empty()) << what;

        QFile::remove(exe);
        start(app);
        ASSERT_EQ(app.dialogs.size(), 1u) << what;
        EXPECT_EQ(app.dialogs[0].title, "New Login Window");
        EXPECT_EQ(app.dialogs[0].message,
                  "Quelvane couldn't open a new sign-in window: No such "
                  "file or directory (os error 2)")
            << what;
    }
    FakeApp unknown;
    shell::handle_tray_menu_event(unknown, "new-login");
    EXPECT_EQ(unknown.dialogs.size(), 1u) << "no program known";
}

}  // namespace

// Quitting on fakes: the dialog and its answers, and the tray quit's event and delayed exit.
#include "shell/quit.h"

#include <gtest/gtest.h>

#include "fake_app.h"
#include "shell/commands.h"

namespace {

TEST(QuitDialog, TextsAndAnswers) {
    struct Case {
        const char* what;
        std::deque<bool> answers;
        bool drop;
        bool expected;
    };
    const Case cases[] = {
        {"Quit", {true}, false, true},
        {"Cancel", {false}, false, false},
        {"the dialog cannot be shown", {}, false, false},
        {"the answer is dropped unsent", {true}, true, false},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.dialog_answers = c.answers;
        app.drop_dialogs = c.drop;
        auto r = shell::confirm_quit(app);
        ASSERT_TRUE(r.ok()) << c.what;
        EXPECT_EQ(r.value(), QJsonValue(c.expected)) << c.what;
        // From a confirmed quit on, a later start of the application is a start of its own.
        EXPECT_EQ(app.reopen_stopped, c.expected) << c.what;
        ASSERT_EQ(app.dialogs.size(), 1u);
        const fw::MessageDialog& d = app.dialogs[0];
        EXPECT_EQ(d.title, "Quit Quelvane");
        EXPECT_EQ(d.message,
                  "Quit Quelvane? Any open DM, room, and pop-out windows will be closed.");
        EXPECT_EQ(d.kind, fw::MessageDialog::Kind::Warning);
        EXPECT_EQ(d.ok_label, "Quit");
        EXPECT_EQ(d.cancel_label, "Cancel");
        EXPECT_TRUE(d.parent_label.isEmpty());
    }
}

TEST(TrayQuit, CancelDoesNothing) {
    FakeApp app;
    app.dialog_answers = {false};
    bool slept = false;
    shell::quit_from_tray(app, [&](std::chrono::milliseconds) { slept = true; });
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_FALSE(slept);  // no delayed exit was started
    EXPECT_TRUE(app.exits.empty());
}

TEST(TrayQuit, QuitTellsEveryWindowOnceAndExitsAfterTheGracePeriod) {
    FakeApp app;
    app.dialog_answers = {true};
    std::mutex mu;
    std::vector<std::chrono::milliseconds> sleeps;
    bool exited_before_sleep = true;
    shell::quit_from_tray(app, [&](std::chrono::milliseconds d) {
        std::lock_guard l(mu);
        sleeps.push_back(d);
        std::lock_guard a(app.mu);
        exited_before_sleep = !app.exits.empty();
    });
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_TRUE(app.emitted[0].target.isEmpty());
    EXPECT_EQ(app.emitted[0].event, "quit-requested");
    EXPECT_TRUE(app.emitted[0].payload.isNull());

    ASSERT_TRUE(app.wait_for_exit());
    std::lock_guard l(mu);
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
    EXPECT_FALSE(exited_before_sleep);
    std::lock_guard a(app.mu);
    EXPECT_EQ(app.exits, std::vector<int>{0});
}

}  // namespace

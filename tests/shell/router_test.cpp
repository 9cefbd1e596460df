// The command router: which names it claims, how arguments are decoded, inline versus task.
#include "shell/router.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "bundle_fixture.h"
#include "fake_app.h"
#include "framework/context.h"
#include "shell/pinned_windows.h"
#include "shell/session_lock.h"

namespace {

struct Answer {
    bool settled = false;
    bool ok = false;
    QJsonValue value;
};

// Runs one call through the router; returns whether it claimed the name, and the answer.
std::pair<bool, Answer> call(FakeApp& app, const QString& cmd, const QJsonObject& args = {},
                             bool app_origin = true, const QString& label = "main") {
    auto answer = std::make_shared<Answer>();
    fw::InvokeMessage msg;
    msg.cmd = cmd;
    msg.args = args;
    msg.window_label = label;
    msg.app_origin = app_origin;
    msg.resolver = fw::Resolver([answer](bool ok, const QJsonValue& v) {
        *answer = {true, ok, v};
    });
    const bool claimed = shell::app_invoke_handler(app, msg);
    return {claimed, *answer};
}

// The commands that answer only the windows granted them.
const QStringList kGuarded = {"acquire_login_lock",
                              "release_login_lock",
                              "get_saved_password",
                              "save_saved_password",
                              "delete_saved_password",
                              "download_and_install_update",
                              "quit_app",
                              "confirm_quit",
                              "inject_input_event"};

class RouterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.states.manage(std::make_shared<shell::SessionLock>());
        app.states.manage(std::make_shared<shell::PinnedWindows>());
        static const fw::AppContext ctx = qv_generated::app_context(qv_generated::asset_set());
        app.ctx.capabilities = ctx.capabilities;
    }
    FakeApp app;
};

TEST_F(RouterTest, ClaimsExactlyTheNativeCommandNames) {
    const QStringList expected = {"quit_app",
                                  "confirm_quit",
                                  "is_app_store",
                                  "os_perf_tier",
                                  "low_end_info",
                                  "show_main_window",
                                  "set_low_end_pref",
                                  "get_mac_addresses",
                                  "set_window_pinned",
                                  "default_server_url",
                                  "acquire_login_lock",
                                  "release_login_lock",
                                  "get_saved_password",
                                  "save_saved_password",
                                  "delete_saved_password",
                                  "inject_input_event",
                                  "accessibility_trusted",
                                  "save_image_to_downloads",
                                  "grant_media_permissions",
                                  "create_secondary_window",
                                  "open_microphone_settings",
                                  "open_accessibility_settings",
                                  "download_and_install_update"};
    QStringList names = shell::command_names();
    names.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(names, sorted);

    const QStringList tasks = {"confirm_quit", "save_image_to_downloads", "grant_media_permissions",
                               "create_secondary_window", "download_and_install_update"};
    for (const QString& n : expected)
        EXPECT_EQ(shell::is_task_command(n), tasks.contains(n)) << n.toStdString();

    for (const QString& n : expected)
        EXPECT_EQ(shell::is_guarded_command(n), kGuarded.contains(n)) << n.toStdString();

    // The capability table grants, beside the framework's keys, exactly the guarded commands: a
    // misspelt grant, or a guarded command nobody is granted, fails here.
    QStringList granted;
    for (const QString& key : app.ctx.capabilities.keys())
        if (!key.startsWith(u"plugin:")) granted << key;
    granted.sort();
    QStringList guarded = kGuarded;
    guarded.sort();
    EXPECT_EQ(granted, guarded);
}

TEST_F(RouterTest, NamesAreCaseSensitiveAndUnknownOnesAreLeftToTheFramework) {
    for (const char* name :
         {"Show_Main_Window", "show_main_window ", "SHOW_MAIN_WINDOW", "nothing"}) {
        auto [claimed, answer] = call(app, name);
        EXPECT_FALSE(claimed) << name;
        EXPECT_FALSE(answer.settled);
    }
}

TEST_F(RouterTest, ForeignPagesAreRefusedBeforeAnythingRuns) {
    app.windows["main"] = FakeWindow{"Quelvane", false, false};
    for (const char* name : {"show_main_window", "quit_app", "confirm_quit"}) {
        auto [claimed, answer] = call(app, name, {}, /*app_origin=*/false, "ytwatch-1");
        EXPECT_TRUE(claimed);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value.toString(),
                  QStringLiteral("Command %1 not allowed by ACL").arg(name));
    }
    EXPECT_TRUE(app.calls.isEmpty());
    EXPECT_FALSE(app.windows["main"].visible);
}

TEST_F(RouterTest, ArgumentErrorsNameTheCommandAndKey) {
    const std::tuple<const char*, QJsonObject, const char*> cases[] = {
        {"set_low_end_pref", {}, "command set_low_end_pref missing required key pref"},
        // a JSON null is a value of the wrong type, not a missing key
        {"set_low_end_pref",
         {{"pref", QJsonValue()}},
         "invalid args `pref` for command `set_low_end_pref`: invalid type: null, expected a "
         "string"},
        {"set_window_pinned",
         {{"pinned", "yes"}},
         "invalid args `pinned` for command `set_window_pinned`: invalid type: string \"yes\", "
         "expected a boolean"},
        {"acquire_login_lock",
         {{"username", 5}},
         "invalid args `username` for command `acquire_login_lock`: invalid type: integer `5`, "
         "expected a string"},
        {"acquire_login_lock",
         {{"username", 1e95}},
         "invalid args `username` for command `acquire_login_lock`: invalid type: floating point "
         "`1e+95`, expected a string"},
        {"save_saved_password",
         {{"username", "a"}},
         "command save_saved_password missing required key password"},
        {"create_secondary_window",
         {{"options", QJsonArray{}}},
         "invalid args `options` for command `create_secondary_window`: invalid type: sequence, "
         "expected a map"},
    };
    for (const auto& [cmd, args, text] : cases) {
        auto [claimed, answer] = call(app, cmd, args);
        EXPECT_TRUE(claimed);
        ASSERT_TRUE(answer.settled) << cmd;
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value.toString().toStdString(), text);
    }
}

// The sign-in lock, the saved passwords, the update, quitting and input answer only the windows
// granted them, and refuse the others before anything runs: no argument is read, no dialog shown,
// no exit, nothing posted to the display or asked of the keychain.
TEST_F(RouterTest, GuardedCommandsAnswerOnlyTheWindowsGrantedThem) {
    app.dialog_answers = {true};
    for (const QString& cmd : kGuarded) {
        for (const char* label :
             {"toast-1", "room-1", "dm-1", "authnotice-1", "settings-self", "mainx", ""}) {
            if (cmd == u"download_and_install_update" && label == std::string("settings-self"))
                continue;
            auto [claimed, answer] = call(app, cmd, {{"event", "not an event"}}, true, label);
            EXPECT_TRUE(claimed);
            ASSERT_TRUE(answer.settled) << cmd.toStdString() << " " << label;
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.value.toString(),
                      QStringLiteral("Command %1 not allowed by ACL").arg(cmd))
                << label;
        }
    }
    EXPECT_TRUE(app.dialogs.empty());
    EXPECT_TRUE(app.calls.isEmpty());
    // The main window's calls pass the check and reach their arguments.
    for (const char* cmd : {"acquire_login_lock", "get_saved_password", "delete_saved_password"}) {
        auto [claimed, answer] = call(app, cmd, {}, true, "main");
        EXPECT_EQ(answer.value.toString(),
                  QStringLiteral("command %1 missing required key username").arg(cmd));
    }
    auto [claimed, answer] = call(app, "inject_input_event", {}, true, "main");
    EXPECT_EQ(answer.value.toString(), "command inject_input_event missing required key event");
    // Of the pop-outs only the settings window installs an update (its App section offers one).
    for (const QString& cmd : kGuarded)
        EXPECT_EQ(app.ctx.capabilities.check(cmd, "settings-self").ok(),
                  cmd == u"download_and_install_update")
            << cmd.toStdString();
    // The other commands stay open to every page of the application.
    for (const char* label : {"toast-1", "dm-1", "mainx"}) {
        auto [open, shown] = call(app, "is_app_store", {}, true, label);
        EXPECT_TRUE(shown.ok && shown.value == QJsonValue(false)) << label;
    }
}

// The main window signs in and out: a toast, a link page or a pop-out that asks to release the
// sign-in lock is refused, and the account stays locked to the main window's sign-in.
TEST_F(RouterTest, OnlyTheMainWindowTakesAndReleasesTheSignInLock) {
    QTemporaryDir data;
    app.data_dir = data.path();
    const auto acquire = [&](const char* label) {
        return call(app, "acquire_login_lock", {{"username", "ana"}}, true, label).second;
    };
    ASSERT_EQ(acquire("main").value, QJsonValue(true));
    for (const char* label : {"toast-1", "extlink-1", "authnotice-1", "room-1", "settings-self"}) {
        EXPECT_FALSE(call(app, "release_login_lock", {}, true, label).second.ok) << label;
        EXPECT_FALSE(acquire(label).ok) << label;
    }
    // Still held: a new open file of the same lock does not get it.
    EXPECT_EQ(acquire("main").value, QJsonValue(false));
    EXPECT_TRUE(call(app, "release_login_lock").second.ok);
    EXPECT_EQ(acquire("main").value, QJsonValue(true));
}

// The search path for one test: a folder holding only a desktop settings program that notes
// the panel it was asked for, so that no real settings panel opens.
class SettingsPanelRecorder {
  public:
    SettingsPanelRecorder() : saved_path_(qgetenv("PATH")) {
        write_test_file(bin_.filePath("gnome-control-center"),
                        "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(log()) + "'\n", 0755);
        qputenv("PATH", QFile::encodeName(bin_.path()));
    }
    ~SettingsPanelRecorder() { qputenv("PATH", saved_path_); }
    // The panels asked for, once `count` have come or the deadline passed.
    QStringList panels(int count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        QStringList lines;
        for (;;) {
            lines = QString::fromUtf8(read_test_file(log())).split(u'\n', Qt::SkipEmptyParts);
            if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        lines.sort();
        return lines;
    }

  private:
    QString log() const { return bin_.filePath("opened"); }
    QTemporaryDir bin_;
    QByteArray saved_path_;
};

TEST_F(RouterTest, SmallCommandsAnswerInline) {
    const SettingsPanelRecorder settings;
    app.windows["main"] = FakeWindow{"Quelvane", true, false};
    app.windows["main"].always_on_top = true;
    const std::pair<const char*, QJsonValue> cases[] = {
        {"is_app_store", false},
        {"default_server_url", QStringLiteral(QV_DEFAULT_SERVER_URL)},
        {"show_main_window", QJsonValue()},
        {"open_microphone_settings", QJsonValue()},
        {"open_accessibility_settings", QJsonValue()},
    };
    for (const auto& [cmd, value] : cases) {
        auto [claimed, answer] = call(app, cmd);
        EXPECT_TRUE(claimed);
        EXPECT_TRUE(answer.settled && answer.ok) << cmd;
        EXPECT_EQ(answer.value, value) << cmd;
    }
    const FakeWindow& main = app.windows["main"];
    EXPECT_TRUE(main.visible && main.focused && !main.minimized && !main.always_on_top);
    EXPECT_EQ(settings.panels(2), (QStringList{"sound", "universal-access"}));
}

TEST_F(RouterTest, ShowMainWindowWithoutAMainWindowChangesNothing) {
    auto [claimed, answer] = call(app, "show_main_window");
    EXPECT_TRUE(claimed && answer.ok);
    EXPECT_TRUE(app.calls.isEmpty());
}

TEST_F(RouterTest, QuitAppEndsTheProcessWithoutAnswering) {
    auto answer = std::make_shared<Answer>();
    fw::InvokeMessage msg;
    msg.cmd = "quit_app";
    msg.window_label = "main";
    msg.app_origin = true;
    msg.resolver = fw::Resolver([answer](bool ok, const QJsonValue& v) {
        *answer = {true, ok, v};
    });
    try {
        shell::app_invoke_handler(app, msg);
        FAIL() << "no exit";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_FALSE(answer->settled);
}

}  // namespace

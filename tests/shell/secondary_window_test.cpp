// Secondary windows on the fake application: the instance's own store, the keys a page may not
// set, the errors, and the injected script on every window of a secondary instance.
#include "shell/secondary_window.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "fake_app.h"
#include "shell/commands.h"
#include "shell/session_data_store.h"
#include "shell/setup.h"

namespace {

const QByteArray kSlot1("QuelvaneSession\x01", 16);

// The application's own capability table: which windows open which kinds.
const fw::AppContext& context() {
    static const fw::AppContext ctx = qv_generated::app_context(qv_generated::asset_set());
    return ctx;
}

FakeApp& in_slot(FakeApp& app, int slot) {
    app.states.manage(std::make_shared<shell::SessionDataStore>(
        shell::SessionDataStore{shell::data_store_id_for_slot(slot)}));
    app.ctx.capabilities = context().capabilities;
    return app;
}

TEST(SecondaryWindow, BuiltInTheInstancesStoreWithTheScriptAndWithoutShellOnlyKeys) {
    FakeApp app;
    in_slot(app, 1);
    QJsonArray foreign;
    for (int i = 0; i < 16; ++i) foreign.append(i);
    const QJsonObject options{{"label", "room-7"},
                              {"url", "index.html?popout=room"},
                              {"title", "Lobby"},
                              {"width", 900},
                              {"dataStoreIdentifier", foreign},
                              {"proxyUrl", "http://127.0.0.1:9"},
                              {"data-directory", "/tmp/elsewhere"},
                              {"additionalBrowserArgs", "--remote-debugging-port=1"},
                              {"userAgent", "other"},
                              {"devtools", true}};
    auto r = shell::create_secondary_window(app, "main", options);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r.value().isNull());
    ASSERT_EQ(app.built.size(), 1u);
    const fw::WindowConfig& w = app.built[0];
    EXPECT_EQ(w.label, "room-7");
    EXPECT_EQ(w.url, "index.html?popout=room");
    EXPECT_EQ(w.width, 900);
    EXPECT_EQ(w.data_store_identifier, kSlot1);
    EXPECT_TRUE(w.proxy_url.isEmpty() && w.data_directory.isEmpty() &&
                w.additional_browser_args.isEmpty() && w.user_agent.isEmpty() &&
                !w.devtools.has_value());
    EXPECT_EQ(app.built_options[0].init_scripts, QStringList{shell::secondary_window_script()});
    EXPECT_TRUE(shell::secondary_window_script().contains("__quelvaneSecondary"));
    EXPECT_TRUE(shell::secondary_window_script().contains("class SecondaryWebviewWindow"));
}

TEST(SecondaryWindow, Refusals) {
    struct Case {
        const char* what;
        int slot;
        QJsonObject options;
        QString build_error;
        QString expected;
    };
    const Case cases[] = {
        // a window opens only the kinds its capability names, as with the framework's constructor
        {"a conversation opening a room",
         1,
         {{"label", "room-7"}},
         {},
         "Command create_secondary_window not allowed by ACL"},
        {"a conversation opening a settings window",
         1,
         {{"label", "settings-self"}},
         {},
         "Command create_secondary_window not allowed by ACL"},
        {"the first instance",
         0,
         {{"label", "dm-1"}},
         {},
         "create_secondary_window: not a secondary macOS instance"},
        {"options of the wrong type",
         1,
         {{"label", "dm-1"}, {"width", "wide"}},
         {},
         "invalid args `options` for command `create_secondary_window`: invalid type for `width`: "
         "expected a number"},
        {"an empty label",
         2,
         {{"label", ""}},
         {},
         "invalid args `options` for command `create_secondary_window`: window label must not be "
         "empty"},
        {"a build failure",
         8,
         {{"label", "dm-1"}},
         "parent window with label `x` not found",
         "parent window with label `x` not found"},
    };
    for (const Case& c : cases) {
        FakeApp app;
        in_slot(app, c.slot);
        app.build_error = c.build_error;
        auto r = shell::create_secondary_window(app, c.expected.contains("ACL") ? "dm-1" : "main",
                                                c.options);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what;
        EXPECT_TRUE(app.built.empty());
    }
    FakeApp app;
    in_slot(app, 1);
    app.windows["dm-1"] = {};
    EXPECT_EQ(shell::create_secondary_window(app, "main", {{"label", "dm-1"}}).error(),
              "a window with label `dm-1` already exists");
}

TEST(SecondaryWindow, OnlyASecondaryInstancesMainWindowCarriesTheScript) {
    for (int slot : {0, 1}) {
        QTemporaryDir home;
        QDir().mkpath(home.path() + "/instance-locks");
        std::optional<shell::InstanceSlot> holder;
        if (slot == 1) holder = shell::select_instance_slot(home.path());  // another copy in slot 0
        auto& app = *new FakeApp;  // setup's threads use it for the life of the process
        app.ctx = qv_generated::app_context(qv_generated::asset_set());
        app.data_dir = home.path();
        ASSERT_TRUE(shell::setup_app(app).ok());
        const QStringList scripts = app.built_options.at(0).init_scripts;
        EXPECT_EQ(scripts,
                  slot == 0 ? QStringList{} : QStringList{shell::secondary_window_script()})
            << slot;
        if (holder) close(holder->fd);
    }
}

}  // namespace

// Setup: instance slots held with real locks across processes, the data-store identifier, the
// main window's overrides and the tray; and the bundle-rename decision.
#include "shell/setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "fake_app.h"
#include "shell/run.h"
#include "shell/session_data_store.h"
#include "sleeping_child.h"

namespace {

// A child process that holds the given slot files locked until it is told to stop.
struct Holder {
    pid_t pid = -1;
    int stop_fd = -1;

    Holder(const QString& lock_dir, std::initializer_list<int> held) {
        int ready[2], stop[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(stop), 0);
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(stop[1]);
            for (int s : held) {
                const QByteArray p =
                    QFile::encodeName(lock_dir + QStringLiteral("/slot-%1.lock").arg(s));
                const int fd = ::open(p.constData(), O_WRONLY | O_CREAT, 0666);
                if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
            }
            char c = 1;
            (void)!write(ready[1], &c, 1);
            (void)!read(stop[0], &c, 1);
            _exit(0);
        }
        // Our copy of the write end goes first, so that a child that failed ends the read.
        close(ready[1]);
        close(stop[0]);
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << "the holder could not lock its slots";
        close(ready[0]);
        stop_fd = stop[1];
    }
    ~Holder() {
        close(stop_fd);
        int status;
        waitpid(pid, &status, 0);
    }
};

// Setup starts the poller and watchdog threads, which use the application for the life of the
// process: an application given to setup is never destroyed. The list keeps each one reachable,
// so that the leak checker does not count one whose setup failed before any thread took it.
FakeApp& lasting_app() {
    static auto* const apps = new std::vector<FakeApp*>;
    return *apps->emplace_back(new FakeApp);
}

TEST(InstanceSlots, HeldSlotsAreSkippedAndAllEightHeldGiveSlotEight) {
    QTemporaryDir home;
    const QString data = home.path() + "/data/com.quelvane.native";
    const QString locks = data + "/instance-locks";
    QDir().mkpath(locks);
    {
        Holder h(locks, {0, 2});
        auto s = shell::select_instance_slot(data);
        EXPECT_EQ(s.slot, 1);
        close(s.fd);
    }
    {
        Holder h(locks, {0, 1, 2, 3, 4, 5, 6, 7});
        auto s = shell::select_instance_slot(data);
        EXPECT_EQ(s.slot, 8);
        EXPECT_EQ(s.fd, -1);
    }
    // the holder is gone: its locks went with it
    auto s = shell::select_instance_slot(data);
    EXPECT_EQ(s.slot, 0);
    close(s.fd);
}

TEST(InstanceSlots, NoDataFolderOrAnUnusableLockFolderGiveSlotEight) {
    EXPECT_EQ(shell::select_instance_slot(std::nullopt).slot, 8);
    QTemporaryDir home;
    QFile blocker(home.path() + "/instance-locks");  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(shell::select_instance_slot(home.path()).slot, 8);
}

TEST(InstanceSlots, AStartedChildDoesNotKeepTheSlot) {
    QTemporaryDir home;
    auto s = shell::select_instance_slot(home.path());
    ASSERT_EQ(s.slot, 0);
    SleepingChild child;
    close(s.fd);  // we let go; the child, had it inherited the lock, would still hold it
    auto again = shell::select_instance_slot(home.path());
    EXPECT_EQ(again.slot, 0);
    close(again.fd);
}

// A copy that hands over to an update lets go of its slot, for the new copy to take, and from
// then on takes no later start: it is about to go.
TEST(InstanceSlots, HandingOverLetsGoOfTheSlotAndOfLaterStarts) {
    QTemporaryDir home;
    FakeApp app;
    app.states.manage(
        std::make_shared<shell::InstanceSlot>(shell::select_instance_slot(home.path())));
    ASSERT_EQ(app.states.get<shell::InstanceSlot>()->slot, 0);
    shell::release_instance_slot(app);
    EXPECT_TRUE(app.reopen_stopped);
    auto next = shell::select_instance_slot(home.path());
    EXPECT_EQ(next.slot, 0);
    close(next.fd);
}

TEST(SessionDataStore, IdentifierPerSlot) {
    EXPECT_FALSE(shell::data_store_id_for_slot(0).has_value());
    EXPECT_EQ(shell::data_store_id_for_slot(1), QByteArray("QuelvaneSession\x01", 16));
    EXPECT_EQ(shell::data_store_id_for_slot(8), QByteArray("QuelvaneSession\x08", 16));
}

TEST(Setup, MainWindowGetsItsOverridesAndTheTrayItsIdentity) {
    QTemporaryDir home;
    FakeApp& app = lasting_app();
    app.ctx = qv_generated::app_context(qv_generated::asset_set());
    app.data_dir = home.path();
    ASSERT_TRUE(shell::setup_app(app).ok());

    ASSERT_EQ(app.built.size(), 1u);
    const fw::WindowConfig& w = app.built[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 384);
    EXPECT_EQ(w.height, 488);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.resizable);
    EXPECT_TRUE(w.decorations);
    EXPECT_FALSE(w.transparent);
    EXPECT_TRUE(w.shadow);
    EXPECT_EQ(w.title_bar_style, "overlay");
    EXPECT_EQ(w.traffic_light_position, QPointF(16, 31));
    EXPECT_FALSE(w.data_store_identifier.has_value());  // slot 0
    EXPECT_TRUE(w.background_throttling_disabled);
    EXPECT_FALSE(app.states.get<shell::SessionDataStore>()->id.has_value());

    ASSERT_EQ(app.trays.size(), 1u);
    EXPECT_EQ(app.trays[0].id, "quelvane-tray");
    EXPECT_EQ(app.trays[0].tooltip, "Quelvane");
    EXPECT_FALSE(app.trays[0].menu_on_left_click);
    EXPECT_EQ(app.trays[0].icon.size(), QSize(32, 32));
    // Later starts of the application reach this copy beside its slot lock.
    EXPECT_EQ(app.reopen_sockets, QStringList{home.path() + "/instance-locks/slot-0.sock"});
}

TEST(Setup, ASecondCopyGetsItsOwnStore) {
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/instance-locks");
    Holder first(home.path() + "/instance-locks", {0});
    FakeApp& app = lasting_app();
    app.ctx = qv_generated::app_context(qv_generated::asset_set());
    app.data_dir = home.path();
    ASSERT_TRUE(shell::setup_app(app).ok());
    EXPECT_EQ(app.built.at(0).data_store_identifier, QByteArray("QuelvaneSession\x01", 16));
    EXPECT_EQ(app.states.get<shell::SessionDataStore>()->id, QByteArray("QuelvaneSession\x01", 16));
    EXPECT_EQ(app.reopen_sockets, QStringList{home.path() + "/instance-locks/slot-1.sock"});
}

TEST(Setup, AWindowBuildFailureFailsSetup) {
    FakeApp& app = lasting_app();
    app.ctx = qv_generated::app_context(qv_generated::asset_set());
    app.data_dir_ok = false;
    app.build_error = "no display";
    auto r = shell::setup_app(app);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no display");
}

TEST(Setup, NoMainEntryStillBuildsTheTray) {
    FakeApp& app = lasting_app();
    app.ctx = qv_generated::app_context(qv_generated::asset_set());
    app.ctx.windows.clear();
    app.data_dir_ok = false;
    ASSERT_TRUE(shell::setup_app(app).ok());
    EXPECT_TRUE(app.built.empty());
    EXPECT_EQ(app.trays.size(), 1u);
}

TEST(Migration, WhenTheLegacyBundleIsRenamed) {
    QTemporaryDir root;
    const QString apps = root.path() + "/Applications";
    QDir().mkpath(apps + "/Quelvane Native.app/Contents/MacOS");
    const QString exe = apps + "/Quelvane Native.app/Contents/MacOS/quelvane";
    EXPECT_EQ(shell::legacy_bundle_target(exe), apps + "/Quelvane.app");

    const std::pair<QString, const char*> no_rename[] = {
        {root.path() + "/build/quelvane", "not inside a bundle"},
        {apps + "/quelvane native.app/Contents/MacOS/quelvane", "other letter case"},
        {apps + "/Quelvane Native 2.app/Contents/MacOS/quelvane", "something added"},
        {root.path() + "/AppTranslocation/X/Quelvane Native.app/Contents/MacOS/quelvane",
         "translocated"},
        {apps + "/Quelvane Native.app/Contents/Helpers/Inner.app/Contents/MacOS/q",
         "innermost bundle is another"},
        {apps + "/.app/Contents/MacOS/q", "a name that is only an extension"},
    };
    for (const auto& [path, why] : no_rename)
        EXPECT_FALSE(shell::legacy_bundle_target(path).has_value()) << why;

    // Something already at the target: a folder, a file, or a link to an existing item.
    QDir().mkpath(apps + "/Quelvane.app");
    EXPECT_FALSE(shell::legacy_bundle_target(exe).has_value());
    QDir(apps + "/Quelvane.app").removeRecursively();
    ASSERT_TRUE(QFile::link(apps + "/Quelvane Native.app", apps + "/Quelvane.app"));
    EXPECT_FALSE(shell::legacy_bundle_target(exe).has_value());
    QFile::remove(apps + "/Quelvane.app");
    ASSERT_TRUE(
        QFile::link(apps + "/missing", apps + "/Quelvane.app"));  // dangling: counts as free
    EXPECT_EQ(shell::legacy_bundle_target(exe), apps + "/Quelvane.app");
}

TEST(Migration, TranslocationMarkerIsAPlainSubstring) {
    EXPECT_TRUE(shell::is_app_translocated(
        "/private/var/folders/x/AppTranslocation/1/Quelvane Native.app"));
    EXPECT_FALSE(shell::is_app_translocated("/private/AppTranslocation"));
    EXPECT_FALSE(shell::is_app_translocated("/apptranslocation/x"));
}

}  // namespace

// Fuzzes the router with page calls as the bridge receives them: every command it claims decodes
// its arguments and answers, with nothing but an error text for arguments of the wrong shape.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "fake_app.h"
#include "fuzz_support.h"
#include "platform/bundle_files.h"
#include "shell/pinned_windows.h"
#include "shell/router.h"
#include "shell/session_data_store.h"
#include "shell/session_lock.h"

namespace {

// Commands whose bodies reach past this process (the keychain, the network, other programs, the
// process's end). Their arguments go through the same readers as the others'.
const QSet<QString> kLeftOut = {"quit_app",
                                "get_saved_password",
                                "save_saved_password",
                                "delete_saved_password",
                                "save_image_to_downloads",
                                "download_and_install_update",
                                "open_microphone_settings",
                                "open_accessibility_settings"};

QString data_dir;
std::shared_ptr<shell::SessionLock> session_lock;
std::shared_ptr<shell::PinnedWindows> pinned;
std::shared_ptr<shell::SessionDataStore> data_store;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // Files the commands write land in the scratch folder; no display, so no input is posted.
    const QByteArray home = fuzz::scratch_folder("router");
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/data");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    data_dir = QString::fromLocal8Bit(home + "/data/com.quelvane.native");
    session_lock = std::make_shared<shell::SessionLock>();
    pinned = std::make_shared<shell::PinnedWindows>();
    data_store = std::make_shared<shell::SessionDataStore>();
    data_store->id = QByteArray("QuelvaneSession\x01", 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bridge's reading of a call: {id, cmd, args}, args as an object.
    const QJsonObject call = QJsonDocument::fromJson(fuzz::bytes(data, size)).object();
    fw::InvokeMessage msg;
    msg.cmd = call.value(u"cmd").toString();
    msg.args = call.value(u"args").toObject();
    if (!shell::command_names().contains(msg.cmd) || kLeftOut.contains(msg.cmd)) return 0;
    msg.window_label = QStringLiteral("main");
    msg.app_origin = true;
    bool settled = false;
    msg.resolver = fw::Resolver([&](bool, const QJsonValue&) { settled = true; },
                                [&](const QByteArray&) { settled = true; });

    FakeApp app;
    app.states.manage(session_lock);
    app.states.manage(pinned);
    app.states.manage(data_store);
    app.data_dir = data_dir;
    app.windows[QStringLiteral("main")] = FakeWindow{QStringLiteral("Quelvane")};
    if (!shell::app_invoke_handler(app, msg))
        fuzz::finding("a listed command was not claimed", msg.cmd);
    // The fake runs tasks at once, so every answer is in by now: a call left unanswered would
    // hang the page's promise.
    if (!settled) fuzz::finding("a command left its call unanswered", msg.cmd);
    // One lock file per account name tried would pile up over a long run.
    if (msg.cmd == u"acquire_login_lock")
        (void)platform::remove_tree(data_dir + QStringLiteral("/session-locks"));
    return 0;
}

#include "shell/run.h"

#include <pthread.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/application.h"
#include "platform/process.h"
#include "shell/image_save.h"
#include "shell/pinned_windows.h"
#include "shell/reopen.h"
#include "shell/router.h"
#include "shell/session_lock.h"
#include "shell/setup.h"
#include "shell/started_program.h"
#include "shell/window_events.h"

namespace shell {
namespace {

const QString kLegacyBundleName = QStringLiteral("Quelvane Native.app");
const QString kBundleName = QStringLiteral("Quelvane.app");

[[noreturn]] void die(const QString& message, int status) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    std::_Exit(status);
}

struct ContextJob {
    fw::AppContext context;
};

void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    job->context = build_app_context(qv_generated::asset_set());
    return nullptr;
}

// The context is built on a thread of its own with a large stack and joined before the
// application exists.
fw::AppContext build_context_on_big_stack() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        die(QStringLiteral("unable to create thread with 8MiB stack: %1")
                .arg(QString::fromLocal8Bit(std::strerror(rc))),
            101);
    pthread_setname_np(thread, "gen-context");
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

}  // namespace

fw::AppContext build_app_context(fw::AssetSet assets) {
    return qv_generated::app_context(assets);
}

bool is_app_translocated(const QString& path) {
    return path.contains(QStringLiteral("/AppTranslocation/"));
}

std::optional<QString> enclosing_bundle(const QString& executable_path) {
    QString p = QDir::cleanPath(executable_path);
    while (!p.isEmpty()) {
        const QString name = QFileInfo(p).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot > 0 && name.mid(dot + 1) == u"app") return p;
        const qsizetype slash = p.lastIndexOf(u'/');
        if (slash <= 0) break;
        p.truncate(slash);
    }
    return std::nullopt;
}

std::optional<QString> legacy_bundle_target(const QString& executable_path) {
    const auto bundle = enclosing_bundle(executable_path);
    if (!bundle) return std::nullopt;
    const QFileInfo info(*bundle);
    if (info.fileName() != kLegacyBundleName) return std::nullopt;
    if (is_app_translocated(*bundle)) return std::nullopt;
    const QString parent = info.path();
    if (parent.isEmpty() || parent == *bundle) return std::nullopt;
    const QString target = parent + u'/' + kBundleName;
    if (QFileInfo::exists(target)) return std::nullopt;  // follows links: a dangling one is free
    return target;
}

void rename_legacy_bundle() {
    const auto exe = platform::executable_path();
    if (!exe) return;
    const auto target = legacy_bundle_target(*exe);
    if (!target) return;
    const QString bundle = *enclosing_bundle(*exe);
    if (std::rename(QFile::encodeName(bundle).constData(),
                    QFile::encodeName(*target).constData()) != 0)
        return;
    if (platform::launch_bundle(*target)) std::exit(0);
}

void run(int argc, char** argv) {
    // What a further instance starts: the path as it is now, before an upgrade can replace the
    // file.
    auto started = std::make_shared<StartedProgram>(StartedProgram{platform::executable_path()});
    // A copy started on purpose as a further instance is never handed back to a running one.
    const bool further_instance = platform::take_new_instance_mark();
    rename_legacy_bundle();

    static int qt_argc = argc;
    fw::Builder builder(qt_argc, argv);
    builder.plugin(fw::Plugin::Opener)
        .plugin(fw::Plugin::Dialog)
        .manage(std::make_shared<SessionLock>())
        .manage(std::make_shared<PinnedWindows>())
        .manage(std::move(started))
        .invoke_handler([](fw::AppHandle& app, fw::InvokeMessage msg) {
            return app_invoke_handler(app, std::move(msg));
        })
        .on_window_event(handle_window_event)
        .setup(setup_app)
        // Saved files go where saved images go: the Downloads folder, else the home folder.
        .downloads_folder([] { return save_folder(desktop_image_save_system()); });

    fw::AppContext context = build_context_on_big_stack();
    // Started again while a copy of this user runs: that copy takes it as a reopen.
    if (!further_instance) {
        const auto dir = fw::app_data_dir_of(context.identity.identifier);
        if (dir && hand_start_to_running_copy(dir.value())) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
    }
    auto app = builder.build(std::move(context));
    if (!app) die(QStringLiteral("error while building Quelvane: %1").arg(app.error()), 101);
    const int code = app.value()->run(handle_run_event);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace shell

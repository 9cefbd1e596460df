#include "shell/quit.h"

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "shell/commands.h"

namespace shell {

bool confirm_quit_dialog(fw::AppHandle& app) {
    fw::MessageDialog dialog;
    dialog.title = QStringLiteral("Quit Quelvane");
    dialog.message =
        QStringLiteral("Quit Quelvane? Any open DM, room, and pop-out windows will be closed.");
    dialog.kind = fw::MessageDialog::Kind::Warning;
    dialog.ok_label = QStringLiteral("Quit");
    dialog.cancel_label = QStringLiteral("Cancel");

    // A one-shot channel shared by every copy of the callback: the first answer counts, and a
    // callback dropped unanswered (the dialog could not be shown) breaks the promise: "no".
    struct Channel {
        std::promise<bool> promise;
        std::atomic<bool> sent{false};
    };
    auto channel = std::make_shared<Channel>();
    std::future<bool> result = channel->promise.get_future();
    app.message_dialog(dialog, [channel](bool quit) {
        if (!channel->sent.exchange(true)) channel->promise.set_value(quit);
    });
    channel.reset();
    bool quit = false;
    try {
        quit = result.get();
    } catch (const std::future_error&) {
    }
    // The quit has begun: a later start of the application is a start of its own, not a reopen
    // of this copy, which is about to go.
    if (quit) app.stop_listening_for_reopen();
    return quit;
}

CommandResult confirm_quit(fw::AppHandle& app) {
    return QJsonValue(confirm_quit_dialog(app));
}

void exit_after_delay(fw::AppHandle& app, const Sleeper& sleep) {
    sleep(kQuitGrace);
    app.exit(0);
}

void quit_from_tray(fw::AppHandle& app, const Sleeper& sleep) {
    if (!confirm_quit_dialog(app)) return;
    (void)app.emit_all(QStringLiteral("quit-requested"), QJsonValue());
    try {
        std::thread([&app, sleep] { exit_after_delay(app, sleep); }).detach();
    } catch (const std::system_error&) {
        std::fprintf(stderr, "failed to spawn thread\n");
    }
}

}  // namespace shell

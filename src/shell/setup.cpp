#include "shell/setup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "framework/context.h"
#include "shell/folders.h"
#include "shell/reopen.h"
#include "shell/secondary_window.h"
#include "shell/session_data_store.h"
#include "shell/tray.h"
#include "shell/watchdog.h"

namespace shell {

std::optional<QByteArray> data_store_id_for_slot(int slot) {
    if (slot <= 0) return std::nullopt;
    QByteArray id("QuelvaneSession");
    id.append(char(slot));
    return id;
}

InstanceSlot select_instance_slot(const std::optional<QString>& app_data_dir) {
    if (!app_data_dir) return {};
    // The application folder itself is private; the lock folder below it follows the umask.
    if (make_dirs(*app_data_dir, 0700) != 0) return {};
    const QString lock_dir = *app_data_dir + QStringLiteral("/instance-locks");
    if (make_dirs(lock_dir, 0777) != 0) return {};
    for (int i = 0; i < 8; ++i) {
        const QByteArray path =
            QFile::encodeName(lock_dir + QStringLiteral("/slot-%1.lock").arg(i));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {i, fd};
        ::close(fd);
    }
    return {};
}

void release_instance_slot(fw::AppHandle& app) {
    // The socket beside the slot's lock goes with it: this copy hands over and takes no start.
    app.stop_listening_for_reopen();
    if (auto* slot = app.state().get<InstanceSlot>(); slot && slot->fd >= 0) {
        ::close(slot->fd);
        slot->fd = -1;
    }
}

fw::Result<void> setup_app(fw::AppHandle& app) {
    auto dir = app.app_data_dir();
    const InstanceSlot slot =
        select_instance_slot(dir ? std::optional<QString>(dir.value()) : std::nullopt);

    app.state().manage(std::make_shared<InstanceSlot>(slot));
    app.state().manage(
        std::make_shared<SessionDataStore>(SessionDataStore{data_store_id_for_slot(slot.slot)}));
    const auto& store_id = app.state().get<SessionDataStore>()->id;

    if (const fw::WindowConfig* entry = app.context().window(QStringLiteral("main"))) {
        fw::WindowConfig main = *entry;
        main.title_bar_style = QStringLiteral("overlay");
        main.hidden_title = true;
        main.shadow = true;
        main.decorations = true;
        main.transparent = false;
        main.traffic_light_position = QPointF(16.0, 31.0);
        fw::WindowBuildOptions options;
        if (slot.slot != 0) {
            main.data_store_identifier = store_id;
            add_secondary_window_shim(options);
        }
        if (auto built = app.build_window(main, options); !built) return built;
    }

    auto menu = build_tray_menu(app);
    if (!menu) return fw::err(menu.error());
    fw::TrayConfig tray;
    tray.id = kTrayId;
    tray.icon = app.default_window_icon();
    if (tray.icon.isNull()) {
        std::fprintf(stderr, "the application carries no default window icon\n");
        std::_Exit(101);
    }
    tray.tooltip = QStringLiteral("Quelvane");
    tray.menu = menu.value();
    tray.menu_on_left_click = false;
    tray.on_menu_event = [&app](const QString& id) { handle_tray_menu_event(app, id); };
    tray.on_icon_event = [&app](const fw::TrayIconEvent& e) { handle_tray_icon_event(app, e); };
    if (auto built = app.build_tray(std::move(tray)); !built) return built;
    // From here on a later start of the application is a reopen of this copy.
    if (dir) listen_for_later_starts(app, dir.value(), slot.slot);

    try {
        std::thread([&app] { watch_window_list(app); }).detach();
        std::thread([&app] { main_window_watchdog(app); }).detach();
    } catch (const std::system_error&) {
        std::fprintf(stderr, "failed to spawn thread\n");
        std::_Exit(101);
    }
    return {};
}

}  // namespace shell

#include "shell/watchdog.h"

#include <thread>

namespace shell {

void main_window_watchdog(fw::AppHandle& app, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    const QString main = QStringLiteral("main");
    if (!app.has_window(main)) return;
    auto visible = app.is_visible(main);
    if (!visible || visible.value()) return;
    (void)app.show(main);
    (void)app.set_focus(main);
}

}  // namespace shell

#include "shell/tray.h"

namespace shell {

fw::Result<fw::Menu> build_tray_menu(fw::AppHandle&) {
    return fw::Menu{fw::MenuItem::item(QStringLiteral("show"), QStringLiteral("Open Quelvane")),
                    fw::MenuItem::item(QStringLiteral("quit"), QStringLiteral("Quit"))};
}

void handle_tray_menu_event(fw::AppHandle& app, const QString& id) {
    if (id == u"show") {
        if (app.has_window(QStringLiteral("main"))) bring_window_forward(app, QStringLiteral("main"));
    } else if (id == u"quit") {
        app.exit(0);
    }
}

void handle_tray_icon_event(fw::AppHandle& app, const fw::TrayIconEvent& e) {
    if (e.kind == fw::TrayIconEvent::Kind::Click && e.button == fw::TrayIconEvent::Button::Left &&
        e.state == fw::TrayIconEvent::State::Up && app.has_window(QStringLiteral("main")))
        bring_window_forward(app, QStringLiteral("main"));
}

void watch_window_list(fw::AppHandle&) {}

void bring_window_forward(fw::AppHandle& app, const QString& label) {
    (void)app.unminimize(label);
    (void)app.show(label);
    (void)app.set_focus(label);
    (void)app.set_always_on_top(label, false);
}

}  // namespace shell

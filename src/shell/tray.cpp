#include "shell/tray.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>

#include "platform/process.h"
#include "shell/os_error.h"
#include "shell/quit.h"
#include "shell/started_program.h"

namespace shell {
namespace {

const QString kMain = QStringLiteral("main");

}  // namespace

std::optional<WindowEntry> window_menu_entry(fw::AppHandle& app, const QString& label) {
    const bool minimized = app.is_minimized(label).value_or(false);
    if (!minimized && !app.is_visible(label).value_or(false)) return std::nullopt;
    const auto title = app.title(label);
    QString text = title && !title.value().trimmed().isEmpty() ? title.value()
                                                               : QStringLiteral("Untitled Window");
    if (minimized) text = QStringLiteral("%1 (minimized)").arg(text);
    return WindowEntry{label, text};
}

WindowList collect_window_entries(fw::AppHandle& app) {
    struct Keyed {
        QByteArray key, label;
        WindowEntry entry;
    };
    std::vector<Keyed> keyed;
    for (const QString& label : app.window_labels()) {
        if (label == kMain) continue;
        if (auto entry = window_menu_entry(app, label))
            keyed.push_back({entry->text.toLower().toUtf8(), label.toUtf8(), std::move(*entry)});
    }
    // QByteArray orders by unsigned bytes, so a proper prefix comes first and non-ASCII
    // letters follow every ASCII one: the same order on every machine, whatever its locale.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.label < b.label;
    });
    WindowList out;
    for (auto& k : keyed) out.push_back(std::move(k.entry));
    return out;
}

fw::MenuItem windows_header_item() {
    return fw::MenuItem::item(QString(), QStringLiteral("Windows"), false);
}

fw::Menu tray_menu_rows(const WindowList& windows) {
    fw::Menu menu{fw::MenuItem::item(QStringLiteral("show"), QStringLiteral("Open Quelvane"))};
    if (!windows.empty()) {
        menu.push_back(fw::MenuItem::separator());
        menu.push_back(windows_header_item());
        for (const WindowEntry& w : windows)
            menu.push_back(fw::MenuItem::item(QStringLiteral("window:") + w.label, w.text));
        menu.push_back(fw::MenuItem::separator());
    }
    menu.push_back(
        fw::MenuItem::item(QStringLiteral("new-login"), QStringLiteral("New Login Window")));
    menu.push_back(fw::MenuItem::item(QStringLiteral("quit"), QStringLiteral("Quit")));
    return menu;
}

fw::Result<fw::Menu> build_tray_menu(fw::AppHandle& app) {
    return tray_menu_rows(collect_window_entries(app));
}

void refresh_tray_menu(fw::AppHandle& app) {
    if (!app.has_tray(kTrayId)) return;
    auto menu = build_tray_menu(app);
    if (menu) (void)app.set_tray_menu(kTrayId, menu.value());
}

void handle_tray_menu_event(fw::AppHandle& app, const QString& id) {
    if (id == u"show") {
        if (app.has_window(kMain)) bring_window_forward(app, kMain);
    } else if (id == u"new-login") {
        launch_new_instance(app);
    } else if (id == u"quit") {
        app.spawn([&app] { quit_from_tray(app); });
    } else if (id.startsWith(u"window:")) {
        // Brought forward without touching its always-on-top flag: a pinned window stays pinned.
        const QString label = id.mid(7);
        if (!app.has_window(label)) return;
        (void)app.unminimize(label);
        (void)app.show(label);
        (void)app.set_focus(label);
    }
}

void handle_tray_icon_event(fw::AppHandle& app, const fw::TrayIconEvent& e) {
    if (e.kind == fw::TrayIconEvent::Kind::Click && e.button == fw::TrayIconEvent::Button::Left &&
        e.state == fw::TrayIconEvent::State::Up && app.has_window(kMain))
        bring_window_forward(app, kMain);
}

namespace {

// The list read on the main thread in one go: asked from the poller, each question about each
// window would be a round trip of its own, which wakes both threads some twenty times a poll with
// seven windows open. Nothing when the loop is gone or drops the task.
std::optional<WindowList> collect_on_main(fw::AppHandle& app) {
    auto done = std::make_shared<std::promise<WindowList>>();
    auto list = done->get_future();
    if (!app.run_on_main(
            [&app, done = std::move(done)] { done->set_value(collect_window_entries(app)); }))
        return std::nullopt;
    try {
        return list.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

}  // namespace

void watch_window_list(fw::AppHandle& app, const Sleeper& sleep) {
    WindowList previous = collect_on_main(app).value_or(WindowList{});
    for (;;) {
        sleep(kWindowListPollPeriod);
        auto read = collect_on_main(app);
        if (!read) continue;
        WindowList current = std::move(*read);
        if (current == previous) continue;
        previous = std::move(current);
        // The menu is built from a fresh list on the main thread, never from this one.
        (void)app.run_on_main([&app] { refresh_tray_menu(app); });
    }
}

void bring_window_forward(fw::AppHandle& app, const QString& label) {
    (void)app.unminimize(label);
    (void)app.show(label);
    (void)app.set_focus(label);
    (void)app.set_always_on_top(label, false);
}

// On macOS this opens the enclosing bundle once more; a Linux copy is its executable, wherever
// it lies, and the mark keeps the new copy from being handed back to this one.
bool launch_new_instance_of(const std::optional<QString>& executable_path) {
    errno = ENOENT;
    return executable_path && platform::launch_new_instance_of(*executable_path);
}

void launch_new_instance(fw::AppHandle& app) {
    const auto* started = app.state().get<StartedProgram>();
    if (launch_new_instance_of(started ? started->executable : std::nullopt)) return;
    // The user asked for a window that will not come: the shell writes no log, so it says so here.
    fw::MessageDialog notice;
    notice.title = QStringLiteral("New Login Window");
    notice.message =
        QStringLiteral("Quelvane couldn't open a new sign-in window: %1").arg(os_error_text(errno));
    notice.kind = fw::MessageDialog::Kind::Warning;
    app.message_dialog(notice, [](bool) {});
}

}  // namespace shell

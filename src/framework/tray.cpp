// The tray icon with its menu, whether a tray host is there, and message dialogs with custom
// buttons.
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "framework/application.h"
#include "framework/bridge.h"
#include "framework/web_window.h"

namespace fw {

namespace {

QMenu* make_menu(const Menu& items, const std::function<void(const QString&)>& on_event) {
    auto* menu = new QMenu();
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(item.text);
        a->setEnabled(item.enabled);
        const QString id = item.id;
        QObject::connect(a, &QAction::triggered, menu, [on_event, id] {
            if (on_event) on_event(id);
        });
    }
    return menu;
}

}  // namespace

Result<void> Application::build_tray(TrayConfig config) {
    return on_main([&]() -> Result<void> {
        if (trays_.count(config.id))
            return err(QStringLiteral("tray icon `%1` already exists").arg(config.id));
        if (config.icon.isNull())
            return err(QStringLiteral("tray icon `%1` has no image").arg(config.id));
        auto tray = std::make_unique<Tray>();
        tray->config = std::move(config);
        tray->icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(tray->config.icon)), this);
        tray->icon->setToolTip(tray->config.tooltip);
        tray->menu = make_menu(tray->config.menu, tray->config.on_menu_event);
        tray->icon->setContextMenu(tray->menu);
        Tray* t = tray.get();
        connect(tray->icon, &QSystemTrayIcon::activated, this,
                [t](QSystemTrayIcon::ActivationReason reason) {
                    if (!t->config.on_icon_event) return;
                    TrayIconEvent e;
                    switch (reason) {
                        case QSystemTrayIcon::Trigger:
                            e = {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left};
                            break;
                        case QSystemTrayIcon::DoubleClick:
                            e = {TrayIconEvent::Kind::DoubleClick};
                            break;
                        case QSystemTrayIcon::MiddleClick:
                            e = {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Middle};
                            break;
                        case QSystemTrayIcon::Context:
                            e = {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right};
                            break;
                        default:
                            return;
                    }
                    t->config.on_icon_event(e);
                });
        tray->icon->show();
        trays_[tray->config.id] = std::move(tray);
        return {};
    });
}

bool Application::has_tray(const QString& id) {
    return on_main([&] { return trays_.count(id) > 0; });
}

bool Application::tray_available() {
    return on_main([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

// Qt itself gives the icon to a tray host that appears later; the pages learn of it here. A
// look once a second costs nothing: Qt keeps track of the host.
void Application::watch_tray_host() {
    auto look = [this] {
        const bool available = QSystemTrayIcon::isSystemTrayAvailable();
        if (available == tray_host_) return;
        tray_host_ = available;
        for (const auto& [label, w] : windows_)
            if (w) w->bridge()->set_tray_available(available);
    };
    look();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, look);
    timer->start(1000);
}

Result<void> Application::set_tray_menu(const QString& id, const Menu& menu) {
    return on_main([&]() -> Result<void> {
        auto it = trays_.find(id);
        if (it == trays_.end()) return err(QStringLiteral("tray icon `%1` not found").arg(id));
        Tray& t = *it->second;
        QMenu* old = t.menu;
        t.menu = make_menu(menu, t.config.on_menu_event);
        t.icon->setContextMenu(t.menu);
        if (old) old->deleteLater();
        return {};
    });
}

void Application::message_dialog(const MessageDialog& dialog, std::function<void(bool)> answer) {
    const bool queued = run_on_main([this, dialog, answer] {
        QMessageBox::Icon icon = dialog.kind == MessageDialog::Kind::Warning ? QMessageBox::Warning
                                 : dialog.kind == MessageDialog::Kind::Error
                                     ? QMessageBox::Critical
                                     : QMessageBox::Information;
        QWidget* parent = dialog.parent_label.isEmpty() ? nullptr : window(dialog.parent_label);
        auto* box =
            new QMessageBox(icon, dialog.title, dialog.message, QMessageBox::NoButton, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* ok =
            box->addButton(dialog.ok_label.isEmpty() ? QStringLiteral("OK") : dialog.ok_label,
                           QMessageBox::AcceptRole);
        if (!dialog.cancel_label.isEmpty()) {
            QPushButton* cancel = box->addButton(dialog.cancel_label, QMessageBox::RejectRole);
            box->setEscapeButton(cancel);
        }
        box->setDefaultButton(ok);
        connect(box, &QMessageBox::finished, box,
                [box, ok, answer] { answer(box->clickedButton() == ok); });
        box->open();
        box->raise();
        box->activateWindow();
    });
    if (!queued) answer(false);
}

}  // namespace fw

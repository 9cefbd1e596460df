// Revealing a file through the freedesktop FileManager1 interface on the session bus.
#include "platform/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace platform {

void reveal_in_file_manager(const QString& path) {
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    call.setAutoStartService(true);
    QDBusConnection::sessionBus().send(call);
}

}  // namespace platform

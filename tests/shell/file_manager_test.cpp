// Revealing a saved file: the call a file manager on the session bus receives.
#include "platform/file_manager.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStringList>

#include "qt_print.h"

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList shown;
    QString startup_id = "<none>";

  public slots:
    void ShowItems(const QStringList& uris, const QString& startup) {
        shown = uris;
        startup_id = startup;
    }
};

TEST(FileManager, AsksTheSessionsFileManagerToShowTheFile) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    if (bus.interface()->isServiceRegistered("org.freedesktop.FileManager1"))
        GTEST_SKIP() << "a real file manager owns the name";
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    platform::reveal_in_file_manager("/home/someone/Downloads/cat (1).png");
    const QDeadlineTimer deadline(10000);
    while (manager.shown.isEmpty() && !deadline.hasExpired())
        QEventLoop().processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(manager.shown, QStringList{"file:///home/someone/Downloads/cat%20(1).png"});
    EXPECT_EQ(manager.startup_id, "");

    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

}  // namespace

#include "file_manager_test.moc"

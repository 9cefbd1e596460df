// Reopen on Linux: where the copies listen, and the channel between a start and the copies that
// run (offered in slot order, taken once, a bounded wait for a copy that does not answer).
#include "shell/reopen.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "framework/reopen_channel.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A Unix socket bound at the path: listening but never accepting (a copy that does not answer),
// or closed at once, which leaves its file behind (a copy that died).
int bound_socket(const QString& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening)
        EXPECT_EQ(::listen(fd, 4), 0);
    else
        ::close(fd);
    return listening ? fd : -1;
}

struct Offer {
    bool taken;
    std::chrono::milliseconds took;
};

// Offers a start from another thread while this one runs the event loop the copies answer on.
Offer offer(const QStringList& paths, std::chrono::milliseconds per_copy = 300ms,
            std::chrono::milliseconds in_all = 900ms) {
    const auto started = Clock::now();
    auto result = std::async(std::launch::async, [&] {
        return fw::hand_start_to_running_copy(paths, per_copy, in_all);
    });
    while (result.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The copy acts once its answer is out; let that run too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return {result.get(),
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)};
}

struct Copy {
    explicit Copy(const QString& path) : server(nullptr) {
        QObject::connect(&server, &fw::ReopenServer::reopen_requested, [this] { ++reopens; });
        EXPECT_TRUE(server.listen(path, nullptr));
    }
    fw::ReopenServer server;
    int reopens = 0;
};

TEST(ReopenChannel, ARunningCopyTakesTheStartOnce) {
    QTemporaryDir dir;
    Copy copy(dir.filePath("slot-0.sock"));
    const Offer o = offer({dir.filePath("slot-0.sock")});
    EXPECT_TRUE(o.taken);
    EXPECT_EQ(copy.reopens, 1);
}

TEST(ReopenChannel, WithNoCopyToReachTheStartGoesOnAtOnce) {
    QTemporaryDir dir;
    bound_socket(dir.filePath("slot-0.sock"), false);  // a dead copy's socket file
    // Refused at once: nothing waits out the long per-copy limit.
    const Offer o = offer({dir.filePath("slot-0.sock"), dir.filePath("slot-1.sock")}, 5s, 10s);
    EXPECT_FALSE(o.taken);
    EXPECT_LT(o.took, 2s);
}

TEST(ReopenChannel, ACopyThatDoesNotAnswerIsPassedOverWithinTheWait) {
    QTemporaryDir dir;
    const int silent = bound_socket(dir.filePath("slot-0.sock"), true);
    Copy second(dir.filePath("slot-1.sock"));
    const Offer next = offer({dir.filePath("slot-0.sock"), dir.filePath("slot-1.sock")});
    EXPECT_TRUE(next.taken) << "the next copy takes it";
    EXPECT_EQ(second.reopens, 1);
    EXPECT_GE(next.took, 300ms);

    const Offer alone = offer({dir.filePath("slot-0.sock")}, 300ms, 900ms);
    EXPECT_FALSE(alone.taken);
    EXPECT_LT(alone.took, 900ms + 1s) << "bounded";
    ::close(silent);
}

TEST(ReopenChannel, ACopyIgnoresAnythingButTheRequestAndReplacesADeadCopysSocket) {
    QTemporaryDir dir;
    const QString path = dir.filePath("slot-0.sock");
    bound_socket(path, false);
    Copy copy(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, QFile::encodeName(path).constData(),
                QFile::encodeName(path).size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, "hello\n", 6, MSG_NOSIGNAL), 6);
    // The copy closes the connection without an answer.
    auto closed = std::async(std::launch::async, [fd] {
        char c;
        return ::recv(fd, &c, 1, 0);
    });
    const auto deadline = Clock::now() + 5s;
    while (closed.wait_for(0ms) != std::future_status::ready && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(closed.wait_for(0ms), std::future_status::ready);
    EXPECT_EQ(closed.get(), 0);
    ::close(fd);
    EXPECT_EQ(copy.reopens, 0);
}

TEST(ReopenSockets, BesideTheSlotLocksOrInTheRuntimeFolder) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString home = "/home/ana/.local/share/com.quelvane.native";
    const QString deep = "/home/" + QString(120, u'a') + "/.local/share/com.quelvane.native";
    const QString other = "/home/" + QString(120, u'b') + "/.local/share/com.quelvane.native";

    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(shell::reopen_socket_path(home, 0), home + "/instance-locks/slot-0.sock");
    EXPECT_EQ(shell::reopen_socket_path(home, 7), home + "/instance-locks/slot-7.sock");
    EXPECT_FALSE(shell::reopen_socket_path(home, 8)) << "slot 8 is shared: nobody listens there";
    // Too long for a socket beside the locks: the user's runtime folder, one folder per data
    // folder.
    const auto in_runtime = shell::reopen_socket_path(deep, 3);
    ASSERT_TRUE(in_runtime);
    EXPECT_TRUE(in_runtime->startsWith("/run/user/1000/com.quelvane.native-"))
        << in_runtime->toStdString();
    EXPECT_TRUE(in_runtime->endsWith("/slot-3.sock"));
    EXPECT_NE(shell::reopen_socket_path(other, 3), in_runtime);

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(shell::reopen_socket_path(deep, 0));
    EXPECT_EQ(shell::reopen_socket_path(home, 0), home + "/instance-locks/slot-0.sock");
    if (!saved.isNull()) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace

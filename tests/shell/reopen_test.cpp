// Reopen on Linux: where the copies listen, and the channel between a start and the copies that
// run (offered in slot order, taken once, a bounded wait for a copy that does not answer).
#include "shell/reopen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "fake_app.h"
#include "framework/reopen_channel.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

sockaddr_un unix_address(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size());
    return address;
}

// A Unix socket bound at the path: listening but never accepting (a copy that does not answer),
// closed at once, which leaves its file behind (a copy that died), or (close false) left bound
// for the caller to listen on.
int bound_socket(const QString& path, bool listening, bool close = true) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    if (!close) return fd;
    ::close(fd);
    return -1;
}

struct Offer {
    bool taken;
    std::chrono::milliseconds took;
};

// Runs a start's offer on another thread while this one runs the event loop the copies answer on.
Offer offer_from(const std::function<bool()>& start) {
    const auto started = Clock::now();
    auto result = std::async(std::launch::async, start);
    while (result.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The copy acts once its answer is out; let that run too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return {result.get(),
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)};
}

Offer offer(const QStringList& paths, std::chrono::milliseconds per_copy = 300ms,
            std::chrono::milliseconds in_all = 900ms) {
    return offer_from([&] { return fw::hand_start_to_running_copy(paths, per_copy, in_all); });
}

int connected_to(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(path);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// What the copy sends back on a connection once it closes it ("<open>" at the deadline), while
// this thread runs the copy's event loop.
QByteArray reply_on(int fd) {
    auto reply = std::async(std::launch::async, [fd] {
        QByteArray got;
        char buffer[16];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, n);
        return got;
    });
    const auto deadline = Clock::now() + 5s;
    while (reply.wait_for(0ms) != std::future_status::ready && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (reply.wait_for(0ms) != std::future_status::ready) {
        ::shutdown(fd, SHUT_RDWR);
        reply.wait();
        return "<open>";
    }
    return reply.get();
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
    const int fd = connected_to(path);
    ASSERT_EQ(::send(fd, "hello\n", 6, MSG_NOSIGNAL), 6);
    EXPECT_EQ(reply_on(fd), "") << "closed without an answer";
    ::close(fd);
    EXPECT_EQ(copy.reopens, 0);
}

// A copy that began to quit or to hand over to an update closes its channel, from whichever
// thread that began on: a start connected before that is not answered either, and goes on as a
// start of its own, which a copy that answered "ok" and then went would have left with nothing.
TEST(ReopenChannel, AClosedCopyAnswersNoStartNotEvenOneUnderWay) {
    QTemporaryDir dir;
    const QString path = dir.filePath("slot-0.sock");
    Copy copy(path);
    const int fd = connected_to(path);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::thread([&] { copy.server.close(); }).join();
    ASSERT_EQ(::send(fd, "reopen\n", 7, MSG_NOSIGNAL), 7);
    EXPECT_EQ(reply_on(fd), "");
    ::close(fd);

    EXPECT_FALSE(QFile::exists(path)) << "the socket is gone";
    EXPECT_FALSE(offer({path}).taken);
    EXPECT_FALSE(copy.server.listen(path, nullptr)) << "closed for good";
    EXPECT_EQ(copy.reopens, 0);
}

// A socket at our path that another user listens on (it could answer "ok" and open nothing) is
// not offered the start.
TEST(ReopenChannel, AListenerOfAnotherUserIsPassedOver) {
    if (::getuid() != 0) GTEST_SKIP() << "listening as another user needs root";
    QTemporaryDir dir;
    const QString path = dir.filePath("slot-0.sock");
    int ready[2], stop[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const int listener = bound_socket(path, false, /*close=*/false);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);  // so that the test's end of it closing ends this loop
        // The credentials a peer sees are the listener's at listen(), so it listens as nobody.
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
            ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0 || ::listen(listener, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        for (;;) {
            pollfd p[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 || p[1].revents) ::_exit(0);
            const int c = ::accept(listener, nullptr, nullptr);
            char request[16];
            (void)!::read(c, request, sizeof request);
            (void)!::write(c, "ok\n", 3);
            ::close(c);
        }
    }
    ::close(listener);
    ::close(ready[1]);
    ::close(stop[0]);
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener is up";
    EXPECT_FALSE(fw::hand_start_to_running_copy({path}, 1s, 2s));
    ::close(stop[1]);
    ::close(ready[0]);
    ::waitpid(child, nullptr, 0);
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

// The fallback folder in the runtime folder is made 0700, and used only while it is a folder of
// our own that nobody else may write to: otherwise a copy does not listen there, and a start
// offers itself to nothing there.
TEST(ReopenSockets, TheRuntimeFolderFallbackIsUsedOnlyWhileItIsPrivate) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString data = "/home/" + QString(120, u'a') + "/.local/share/com.quelvane.native";
    const QString socket = *shell::reopen_socket_path(data, 0);
    const QString folder = QFileInfo(socket).path();
    const QByteArray native = QFile::encodeName(folder);
    const QString elsewhere = runtime.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere), 0700);
    struct Case {
        const char* what;
        std::function<void()> make;  // what is at the folder's place before the copy starts
        bool used;
        mode_t mode = 0;  // the folder's mode afterwards, where it is ours to tell
    };
    const auto folder_with_mode = [&](mode_t mode) {
        return [&native, mode] {
            ::mkdir(native, 0700);
            ::chmod(native, mode);
        };
    };
    std::vector<Case> cases = {
        {"nothing yet", [] {}, true, 0700},
        {"a folder of ours that others may read", folder_with_mode(0755), true, 0755},
        {"a folder that everyone may write to", folder_with_mode(0777), false},
        {"a folder that the group may write to", folder_with_mode(0770), false},
        {"a link to a private folder of ours",
         [&] { ::symlink(QFile::encodeName(elsewhere), native); }, false},
    };
    if (::getuid() == 0)
        cases.push_back({"another user's folder",
                         [&] {
                             ::mkdir(native, 0700);
                             (void)!::chown(native, 65534, 65534);
                         },
                         false});
    for (const Case& c : cases) {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        c.make();
        FakeApp app;
        shell::listen_for_later_starts(app, data, 0);
        EXPECT_EQ(app.reopen_sockets, c.used ? QStringList{socket} : QStringList{}) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(native, &st), 0) << c.what;
        if (c.mode) EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
        // A copy of ours listening there all the same is not offered the start.
        Copy copy(socket);
        EXPECT_EQ(offer_from([&] { return shell::hand_start_to_running_copy(data); }).taken, c.used)
            << c.what;
    }
    qunsetenv("XDG_RUNTIME_DIR");
    if (!saved.isNull()) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace

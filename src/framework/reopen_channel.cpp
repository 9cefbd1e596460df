// The reopen channel over Unix stream sockets: the starting side with plain sockets (no Qt
// application exists yet), the running side with a QLocalServer on the event loop.
#include "framework/reopen_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fw {
namespace {

// The whole exchange: the start asks, the running copy answers before it acts.
constexpr char kRequest[] = "reopen\n";
constexpr char kAnswer[] = "ok\n";

using Clock = std::chrono::steady_clock;

// Rounded up: a wait given the time left never ends before the deadline.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Whether the process at the other end of a connected socket is of our own user: only such a
// process may hand us its start, and only such a copy may take ours.
bool peer_is_our_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remaining_ms(deadline));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (p.revents & events);
    }
}

// One copy: connect, ask, and read its answer before the deadline.
bool offer_to(const QString& path, Clock::time_point deadline) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A listener whose queue is full makes the connection wait.
        if (errno != EAGAIN && errno != EINPROGRESS) return false;
        if (!wait_for(fd, POLLOUT, deadline)) return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    // A socket at our path that another user listens on is not a copy of ours: it gets nothing,
    // not even the request.
    if (!peer_is_our_user(fd)) return false;
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != sizeof kRequest - 1)
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!wait_for(fd, POLLIN, deadline)) return false;
        char buffer[16];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        answer.append(buffer, got);
        if (answer.size() > 64) return false;
    }
    return answer == kAnswer;
}

}  // namespace

bool hand_start_to_running_copy(const QStringList& socket_paths, std::chrono::milliseconds per_copy,
                                std::chrono::milliseconds in_all) {
    const auto end = Clock::now() + in_all;
    for (const QString& path : socket_paths) {
        const auto now = Clock::now();
        if (now >= end) break;
        if (offer_to(path, std::min(end, now + per_copy))) return true;
    }
    return false;
}

bool ReopenServer::listen(const QString& socket_path, QString* error) {
    if (closed_) {
        if (error) *error = QStringLiteral("the reopen channel is closed");
        return false;
    }
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socket_path);
    if (!server_->listen(socket_path)) {
        if (error) *error = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) take(socket);
    });
    return true;
}

void ReopenServer::close() {
    if (closed_.exchange(true)) return;
    // Deleting the server removes its socket file and drops the connections it holds.
    QMetaObject::invokeMethod(this, [this] {
        delete server_;
        server_ = nullptr;
    });
}

void ReopenServer::take(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (closed_ || !peer_is_our_user(static_cast<int>(socket->socketDescriptor()))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A peer that never finishes its request is let go.
    QTimer::singleShot(kReopenWaitInAll, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > 64) socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(64);
        // A copy that has begun to quit or to hand over to an update would answer and then do
        // nothing: the start is left to go on by itself.
        if (line != kRequest || closed_) {
            socket->abort();
            return;
        }
        // The answer goes out first: a start that gave up waiting has closed its end, the
        // write fails, and the start it then makes on its own is not doubled here.
        socket->write(kAnswer);
        const bool answered = socket->waitForBytesWritten(200);
        socket->disconnectFromServer();
        if (answered) emit reopen_requested();
    });
}

}  // namespace fw

// The reopen channel: a later start of the application hands itself to a copy that already runs,
// over a local socket of the user's, and that copy treats it as a reopen.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace fw {

// How long a start waits for one running copy to take it, and for all of them together.
inline constexpr std::chrono::milliseconds kReopenWaitPerCopy{1000};
inline constexpr std::chrono::milliseconds kReopenWaitInAll{3000};

// Offers the start to the copies listening at these socket paths, in order. True when one of
// them took it; false when none answered in time (nothing listens, a stale socket, a copy that
// does not answer) or what listens is another user's, and the caller starts normally.
bool hand_start_to_running_copy(const QStringList& socket_paths,
                                std::chrono::milliseconds per_copy = kReopenWaitPerCopy,
                                std::chrono::milliseconds in_all = kReopenWaitInAll);

// The listening side, on the main thread: takes each start that reaches the socket from a
// process of the same user, answers it, then reports it.
class ReopenServer : public QObject {
    Q_OBJECT
  public:
    explicit ReopenServer(QObject* parent) : QObject(parent) {}
    // Listens at the path, replacing a socket file left there (the caller owns the name).
    bool listen(const QString& socket_path, QString* error);
    // Stops taking starts for good; safe from any thread. From the call on no start is answered,
    // not even one that is connected already, so that it goes on as a start of its own; the socket
    // goes once the server's thread runs.
    void close();

  signals:
    void reopen_requested();

  private:
    void take(QLocalSocket* socket);
    QLocalServer* server_ = nullptr;
    std::atomic<bool> closed_{false};
};

}  // namespace fw

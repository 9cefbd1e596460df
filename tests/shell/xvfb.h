// A private X server for tests: Xvfb on a display it picks itself, stopped with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <memory>

extern char** environ;

class Xvfb {
  public:
    // Null when Xvfb is not installed or does not come up within the deadline.
    static std::unique_ptr<Xvfb> start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return nullptr;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // -displayfd writes here
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const QByteArray path = program.toLocal8Bit();
        const char* argv[] = {path.constData(), "-displayfd", "3",   "-screen", "0",
                              "1280x1024x24",   "-nolisten",  "tcp", nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            return nullptr;
        }
        auto server = std::unique_ptr<Xvfb>(new Xvfb(pid));
        QByteArray number;
        pollfd wait_for{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && poll(&wait_for, 1, 20000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        close(fds[0]);
        if (!number.endsWith('\n')) return nullptr;
        server->display_ = u':' + QString::fromLatin1(number.trimmed());
        return server;
    }

    ~Xvfb() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    const QString& display() const { return display_; }

  private:
    explicit Xvfb(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    QString display_;
};

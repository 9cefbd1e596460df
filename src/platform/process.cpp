// Process services on Linux: /proc/self/exe, and a double fork that leaves no child to reap.
#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <vector>

extern char** environ;

namespace platform {

std::optional<QString> executable_path() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, static_cast<int>(length)));
}

namespace {

// Our environment with each "NAME=value" of `env` in place of any entry of that name.
std::vector<QByteArray> environment_with(const QStringList& env) {
    std::vector<QByteArray> out;
    std::vector<QByteArray> names;
    for (const QString& entry : env) {
        out.push_back(entry.toLocal8Bit());
        names.push_back(out.back().left(out.back().indexOf('=') + 1));
    }
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        for (const QByteArray& name : names) replaced = replaced || entry.startsWith(name);
        if (!replaced) out.push_back(entry);
    }
    return out;
}

}  // namespace

bool spawn_detached(const QString& program, const QStringList& args, const QStringList& env) {
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // Everything the child needs is made before the fork: after it only async-signal-safe
    // calls are allowed.
    std::vector<QByteArray> strings{QFile::encodeName(path)};
    for (const QString& arg : args) strings.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environment = environment_with(env);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        errno = error;
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                (void)!write(report[1], &error, sizeof error);
            }
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, nullptr);
        // Whatever descriptor was opened without close-on-exec still ends at the exec.
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        errno = error;
        return false;
    }
    return true;
}

bool launch_new_instance_of(const QString& executable) {
    return spawn_detached(executable, {},
                          {QLatin1String(kNewInstanceVariable) + QStringLiteral("=1")});
}

bool take_new_instance_mark() {
    const bool marked = !qgetenv(kNewInstanceVariable).isEmpty();
    qunsetenv(kNewInstanceVariable);
    return marked;
}

bool launch_bundle(const QString& bundle_path) {
    return launch_new_instance_of(bundle_path + u'/' + QLatin1String(kBundleExecutable));
}

}  // namespace platform

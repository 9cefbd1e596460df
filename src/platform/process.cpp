#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace platform {

std::optional<QString> executable_path() {
    const QString p = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (p.isEmpty()) return std::nullopt;
    return p;
}

bool spawn_detached(const QString& program, const QStringList& args) {
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // Two forks: the grandchild runs the program and is nobody's zombie; the child reports
    // through a close-on-exec pipe whether the exec happened.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const bool search = !program.contains(u'/');
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0) _exit(1);
        if (grandchild > 0) _exit(0);
        if (search) execvp(argv[0], argv.data());
        else execv(argv[0], argv.data());
        const char failed = 1;
        (void)!write(fds[1], &failed, 1);
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char failed = 0;
    const ssize_t n = read(fds[0], &failed, 1);
    close(fds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool launch_bundle(const QString& bundle_path) {
    // The executable of a bundle lives in Contents/MacOS; the first regular executable there.
    const QDir macos(bundle_path + QStringLiteral("/Contents/MacOS"));
    for (const QFileInfo& f : macos.entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
        return spawn_detached(f.absoluteFilePath(), {});
    }
    return false;
}

}  // namespace platform

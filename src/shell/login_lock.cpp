#include "shell/login_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

#include "shell/commands.h"
#include "shell/folders.h"
#include "shell/os_error.h"
#include "shell/session_lock.h"

namespace shell {

QString sanitized_account_name(const QString& username) {
    QString out;
    for (QChar c : username.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-') out += c;
    }
    return out;
}

CommandResult acquire_login_lock(fw::AppHandle& app, SessionLock& lock, const QString& username) {
    const QString name = sanitized_account_name(username);
    if (name.isEmpty()) return fw::err(QStringLiteral("Invalid username"));
    auto data_dir = app.app_data_dir();
    if (!data_dir) return fw::err(data_dir.error());
    // The application folder is private; the lock folder inside follows the umask.
    if (const int e = make_dirs(data_dir.value(), 0700)) return fw::err(os_error_text(e));
    const QString dir = data_dir.value() + QStringLiteral("/session-locks");
    if (const int e = make_dirs(dir, 0777)) return fw::err(os_error_text(e));

    // Close-on-exec: a program this process starts must never carry the account's lock.
    const QByteArray path = QFile::encodeName(dir + u'/' + name + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return QJsonValue(false);
    // A lock belongs to its open file: this new one conflicts even with our own held lock of
    // the same account, which therefore stays in force.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return QJsonValue(false);
    }
    // The new lock is held before the old one goes, so there is no moment without one.
    std::optional<int> old;
    {
        std::lock_guard guard(lock.mu);
        old = std::exchange(lock.fd, fd);
    }
    if (old) ::close(*old);
    return QJsonValue(true);
}

CommandResult release_login_lock(SessionLock& lock) {
    std::optional<int> old;
    {
        std::lock_guard guard(lock.mu);
        old = std::exchange(lock.fd, std::nullopt);
    }
    if (old) ::close(*old);
    return QJsonValue();
}

}  // namespace shell

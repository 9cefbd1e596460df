// Home and Downloads folders on Linux: the environment, the account and XDG user-dirs.
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <vector>

namespace platform {

std::optional<QString> home_folder() {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return std::nullopt;
}

std::optional<QString> downloads_folder() {
    const auto home = home_folder();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !config.startsWith(u'/')) {
        if (!home) return std::nullopt;
        config = *home + QStringLiteral("/.config");
    }
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Lines read XDG_DOWNLOAD_DIR="$HOME/Downloads" or an absolute path in quotes.
    std::optional<QString> found;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith("XDG_DOWNLOAD_DIR=")) continue;
        QByteArray value = line.mid(int(sizeof "XDG_DOWNLOAD_DIR=") - 1);
        if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) continue;
        value = value.mid(1, value.size() - 2).replace("\\\"", "\"").replace("\\\\", "\\");
        if (value.startsWith("$HOME")) {
            const QByteArray rest = value.mid(5);
            if (!home || (!rest.isEmpty() && !rest.startsWith('/'))) continue;
            found = *home + QFile::decodeName(rest);
        } else if (value.startsWith('/')) {
            found = QFile::decodeName(value);
        }
    }
    return found;
}

}  // namespace platform

// Reopen on Linux: where each copy listens, the fallback folder it may use, a start's offer.
#include "shell/reopen.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "framework/reopen_channel.h"
#include "shell/folders.h"

namespace shell {
namespace {

constexpr int kRealSlots = 8;

bool fits_a_socket(const QString& path) {
    return QFile::encodeName(path).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

// The folder the sockets of one data folder live in, and whether it is the fallback in the
// user's runtime folder.
struct SocketFolder {
    QString path;
    bool in_runtime = false;
};

std::optional<SocketFolder> socket_folder(const QString& app_data_dir) {
    const QString beside_locks = app_data_dir + QStringLiteral("/instance-locks");
    const QString longest = QStringLiteral("/slot-%1.sock").arg(kRealSlots - 1);
    if (fits_a_socket(beside_locks + longest)) return SocketFolder{beside_locks};
    // The runtime folder is short; the hash keeps two data folders (two homes of one user) apart.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) return std::nullopt;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(app_data_dir), QCryptographicHash::Sha256)
            .toHex();
    const QString folder = runtime + u'/' + QFileInfo(app_data_dir).fileName() + u'-' +
                           QString::fromLatin1(hash.left(16));
    if (!fits_a_socket(folder + longest)) return std::nullopt;
    return SocketFolder{folder, true};
}

// The fallback lies outside the data folder, where nothing else vouches for it: it is used only
// when it is a folder of our own that nobody else may write to (a socket there could be replaced
// by another user's). A link is not taken for the folder it leads to.
bool is_private_folder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<QString> reopen_socket_path(const QString& app_data_dir, int slot) {
    if (slot < 0 || slot >= kRealSlots) return std::nullopt;
    const auto folder = socket_folder(app_data_dir);
    if (!folder) return std::nullopt;
    return folder->path + QStringLiteral("/slot-%1.sock").arg(slot);
}

bool hand_start_to_running_copy(const QString& app_data_dir) {
    const auto folder = socket_folder(app_data_dir);
    if (!folder || (folder->in_runtime && !is_private_folder(folder->path))) return false;
    QStringList paths;
    for (int slot = 0; slot < kRealSlots; ++slot)
        if (auto path = reopen_socket_path(app_data_dir, slot)) paths << *path;
    return fw::hand_start_to_running_copy(paths);
}

void listen_for_later_starts(fw::AppHandle& app, const QString& app_data_dir, int slot) {
    const auto folder = socket_folder(app_data_dir);
    const auto path = reopen_socket_path(app_data_dir, slot);
    if (!folder || !path) return;
    // This copy holds the slot's lock, so a socket file of that name is a dead copy's.
    if (make_dirs(folder->path, 0700) != 0) return;
    if (folder->in_runtime && !is_private_folder(folder->path)) return;
    (void)app.listen_for_reopen(*path);
}

}  // namespace shell

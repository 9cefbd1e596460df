// Bundle copying and removal over POSIX calls, keeping modes and links exactly.
#include "platform/bundle_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/file_tree.h"

namespace platform {
namespace {

// Copies the entry's file to `to`, a new file, giving it `mode` once it is whole.
fw::Result<void> copy_file(const TreeEntry& entry, const QByteArray& to, mode_t mode) {
    auto in = open_file(entry);
    if (!in) return fw::err(in.error());
    const int out =
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in.value());
        return fw::err(file_error(to, error));
    }
    fw::Result<void> result =
        read_pieces(in.value(), entry.path, [&](const char* data, size_t length) {
            size_t done = 0;
            while (done < length) {
                const ssize_t put = ::write(out, data + done, length - done);
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) return fw::Result<void>(fw::err(file_error(to, errno)));
                done += static_cast<size_t>(put);
            }
            return fw::Result<void>();
        });
    if (result && fchmod(out, mode) != 0) result = fw::err(file_error(to, errno));
    if (::close(out) != 0 && result) result = fw::err(file_error(to, errno));
    ::close(in.value());
    return result;
}

}  // namespace

fw::Result<void> copy_bundle(const QString& source, const QString& target) {
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target);
    auto top = folder_status(from);
    if (!top) return fw::err(top.error());
    if (::mkdir(to.constData(), 0700) != 0) return fw::err(file_error(to, errno));

    // Folders stay writable while they fill and get their own modes at the end, deepest first.
    std::vector<std::pair<QByteArray, mode_t>> folders{{to, top.value().st_mode & 07777}};
    auto copied = walk_tree(from, [&](const TreeEntry& entry) -> fw::Result<void> {
        const QByteArray out = to + '/' + entry.relative;
        const mode_t mode = entry.status.st_mode & 07777;
        if (S_ISDIR(entry.status.st_mode)) {
            if (::mkdir(out.constData(), 0700) != 0) return fw::err(file_error(out, errno));
            folders.emplace_back(out, mode);
            return {};
        }
        if (S_ISLNK(entry.status.st_mode)) {
            auto link = read_link(entry);
            if (!link) return fw::err(link.error());
            if (::symlink(link.value().constData(), out.constData()) != 0)
                return fw::err(file_error(out, errno));
            return {};
        }
        if (S_ISREG(entry.status.st_mode)) return copy_file(entry, out, mode);
        return fw::err(
            QStringLiteral("%1: not a file, folder or link").arg(QFile::decodeName(entry.path)));
    });
    if (!copied) return copied;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (::chmod(it->first.constData(), it->second) != 0)
            return fw::err(file_error(it->first, errno));
    }
    return {};
}

void clear_quarantine(const QString&) {}

fw::Result<void> remove_tree(const QString& path) {
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), error);
    if (error)
        return fw::err(QStringLiteral("%1: %2").arg(path, QString::fromStdString(error.message())));
    return {};
}

}  // namespace platform

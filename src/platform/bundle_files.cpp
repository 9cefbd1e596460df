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

fw::Result<void> copy_file(const QByteArray& from, const QByteArray& to, mode_t mode) {
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return fw::err(file_error(from, errno));
    const int out =
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return fw::err(file_error(to, error));
    }
    fw::Result<void> result;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            result = fw::err(file_error(from, errno));
            break;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) break;
            done += put;
        }
        if (done < got) {
            result = fw::err(file_error(to, errno));
            break;
        }
    }
    if (result && fchmod(out, mode) != 0) result = fw::err(file_error(to, errno));
    if (::close(out) != 0 && result) result = fw::err(file_error(to, errno));
    ::close(in);
    return result;
}

}  // namespace

fw::Result<void> copy_bundle(const QString& source, const QString& target) {
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target);
    struct stat top {};
    if (lstat(from.constData(), &top) != 0) return fw::err(file_error(from, errno));
    if (!S_ISDIR(top.st_mode)) return fw::err(file_error(from, ENOTDIR));
    if (::mkdir(to.constData(), 0700) != 0) return fw::err(file_error(to, errno));

    // Folders stay writable while they fill and get their own modes at the end, deepest first.
    std::vector<std::pair<QByteArray, mode_t>> folders{{to, top.st_mode & 07777}};
    auto copied = walk_tree(
        from, [&](const QByteArray& relative, const struct stat& status) -> fw::Result<void> {
            const QByteArray in = from + '/' + relative, out = to + '/' + relative;
            if (S_ISDIR(status.st_mode)) {
                if (::mkdir(out.constData(), 0700) != 0) return fw::err(file_error(out, errno));
                folders.emplace_back(out, status.st_mode & 07777);
                return {};
            }
            if (S_ISLNK(status.st_mode)) {
                auto link = read_link(in);
                if (!link) return fw::err(link.error());
                if (::symlink(link.value().constData(), out.constData()) != 0)
                    return fw::err(file_error(out, errno));
                return {};
            }
            if (S_ISREG(status.st_mode)) return copy_file(in, out, status.st_mode & 07777);
            return fw::err(
                QStringLiteral("%1: not a file, folder or link").arg(QFile::decodeName(in)));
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

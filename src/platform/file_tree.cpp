// Folder walks over openat and fstatat, in a fixed order so that results are reproducible.
#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

fw::Result<std::vector<QByteArray>> sorted_names(int folder, const QByteArray& path) {
    const int listing = ::dup(folder);
    if (listing < 0) return fw::err(file_error(path, errno));
    DIR* dir = fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        return fw::err(file_error(path, error));
    }
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int listing_error = errno;
    closedir(dir);
    if (listing_error) return fw::err(file_error(path, listing_error));
    std::sort(names.begin(), names.end());
    return names;
}

fw::Result<void> walk_below(int folder, const QByteArray& root, const QByteArray& relative,
                            const TreeVisitor& visit) {
    const QByteArray here = relative.isEmpty() ? root : root + '/' + relative;
    auto names = sorted_names(folder, here);
    if (!names) return fw::err(names.error());
    for (const QByteArray& name : names.value()) {
        TreeEntry entry;
        entry.relative = relative.isEmpty() ? name : relative + '/' + name;
        entry.name = name;
        entry.path = root + '/' + entry.relative;
        entry.folder = folder;
        if (fstatat(folder, name.constData(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0)
            return fw::err(file_error(entry.path, errno));
        if (auto visited = visit(entry); !visited) return visited;
        if (!S_ISDIR(entry.status.st_mode)) continue;
        const Fd below{::openat(folder, name.constData(), kFolderFlags)};
        if (below.fd < 0) return fw::err(file_error(entry.path, errno));
        if (auto walked = walk_below(below.fd, root, entry.relative, visit); !walked) return walked;
    }
    return {};
}

}  // namespace

QString file_error(const QByteArray& path, int error) {
    return QStringLiteral("%1: %2").arg(
        QFile::decodeName(path), QString::fromStdString(std::generic_category().message(error)));
}

fw::Result<void> walk_tree(const QByteArray& root, const TreeVisitor& visit) {
    const Fd top{::open(root.constData(), kFolderFlags)};
    if (top.fd < 0) return fw::err(file_error(root, errno == ELOOP ? ENOTDIR : errno));
    return walk_below(top.fd, root, {}, visit);
}

fw::Result<struct stat> folder_status(const QByteArray& root) {
    struct stat status {};
    if (lstat(root.constData(), &status) != 0) return fw::err(file_error(root, errno));
    if (!S_ISDIR(status.st_mode)) return fw::err(file_error(root, ENOTDIR));
    return status;
}

fw::Result<QByteArray> read_link(const TreeEntry& entry) {
    QByteArray target(4096, '\0');
    const ssize_t length =
        readlinkat(entry.folder, entry.name.constData(), target.data(), target.size());
    if (length < 0) return fw::err(file_error(entry.path, errno));
    if (length >= target.size()) return fw::err(file_error(entry.path, ENAMETOOLONG));
    target.truncate(length);
    return target;
}

fw::Result<int> open_file(const TreeEntry& entry) {
    const int fd =
        ::openat(entry.folder, entry.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fw::err(file_error(entry.path, errno));
    return fd;
}

fw::Result<void> read_pieces(int fd, const QByteArray& path,
                             const std::function<fw::Result<void>(const char*, size_t)>& take) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return {};
        if (got < 0) {
            if (errno == EINTR) continue;
            return fw::err(file_error(path, errno));
        }
        if (auto taken = take(buffer, static_cast<size_t>(got)); !taken) return taken;
    }
}

}  // namespace platform

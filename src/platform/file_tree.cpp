// Folder walks over opendir and lstat, in a fixed order so that results are reproducible.
#include "platform/file_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {
namespace {

fw::Result<void> walk_below(
    const QByteArray& root, const QByteArray& relative,
    const std::function<fw::Result<void>(const QByteArray&, const struct stat&)>& visit) {
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    DIR* dir = opendir(folder.constData());
    if (!dir) return fw::err(file_error(folder, errno));
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int listing_error = errno;
    closedir(dir);
    if (listing_error) return fw::err(file_error(folder, listing_error));
    std::sort(names.begin(), names.end());

    for (const QByteArray& name : names) {
        const QByteArray child = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray full = root + '/' + child;
        struct stat status {};
        if (lstat(full.constData(), &status) != 0) return fw::err(file_error(full, errno));
        if (auto visited = visit(child, status); !visited) return visited;
        if (S_ISDIR(status.st_mode)) {
            if (auto below = walk_below(root, child, visit); !below) return below;
        }
    }
    return {};
}

}  // namespace

QString file_error(const QByteArray& path, int error) {
    return QStringLiteral("%1: %2").arg(
        QFile::decodeName(path), QString::fromStdString(std::generic_category().message(error)));
}

fw::Result<void> walk_tree(
    const QByteArray& root,
    const std::function<fw::Result<void>(const QByteArray&, const struct stat&)>& visit) {
    return walk_below(root, {}, visit);
}

fw::Result<QByteArray> read_link(const QByteArray& path) {
    QByteArray target(4096, '\0');
    const ssize_t length = readlink(path.constData(), target.data(), target.size());
    if (length < 0) return fw::err(file_error(path, errno));
    if (length >= target.size()) return fw::err(file_error(path, ENAMETOOLONG));
    target.truncate(length);
    return target;
}

}  // namespace platform

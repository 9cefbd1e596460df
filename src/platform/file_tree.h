// Walking a folder tree by raw names, for signing, packing and copying bundles.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <functional>

#include "framework/result.h"

namespace platform {

// "{path}: {description}" for the error number.
QString file_error(const QByteArray& path, int error);

// One entry of a walk. `folder` is an open descriptor of the folder that holds it, valid for
// the visit only: reach the entry through it (openat, readlinkat) and never by its path, so
// that a link swapped in on the way is never followed.
struct TreeEntry {
    QByteArray relative;  // below the root, "/"-separated
    QByteArray name;      // the last part of `relative`
    QByteArray path;      // the root joined with `relative`, for error texts
    int folder = -1;
    struct stat status {};  // the entry's own (links are not followed)
};
using TreeVisitor = std::function<fw::Result<void>(const TreeEntry&)>;

// Calls `visit` for every entry below `root` (not `root` itself), a folder before its contents
// and the entries of a folder in byte order of their names. Every folder, the root included,
// is opened without following links, so a root that is a link fails. A failed listing, or a
// failure `visit` returns, ends the walk with that failure.
fw::Result<void> walk_tree(const QByteArray& root, const TreeVisitor& visit);

// The root folder's own status, refusing anything but a real folder.
fw::Result<struct stat> folder_status(const QByteArray& root);

// The target of the entry, a symbolic link.
fw::Result<QByteArray> read_link(const TreeEntry& entry);

// Opens the entry, a regular file, for reading without following a link; the caller closes
// the descriptor.
fw::Result<int> open_file(const TreeEntry& entry);

// Reads the open file to its end, handing each piece read to `take`; `path` names it in errors.
fw::Result<void> read_pieces(int fd, const QByteArray& path,
                             const std::function<fw::Result<void>(const char*, size_t)>& take);

}  // namespace platform

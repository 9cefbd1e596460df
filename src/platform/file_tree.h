// Walking a folder tree by raw names, for signing, packing and copying bundles.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <functional>

#include "framework/result.h"

namespace platform {

// "{path}: {description}" for the error number.
QString file_error(const QByteArray& path, int error);

// Calls `visit` for every entry below `root` (not `root` itself), a folder before its contents
// and the entries of a folder in byte order of their names. The path given is relative to
// `root`, "/"-separated; the status is the entry's own (links are not followed). A failed
// listing, or a failure `visit` returns, ends the walk with that failure.
fw::Result<void> walk_tree(
    const QByteArray& root,
    const std::function<fw::Result<void>(const QByteArray& relative, const struct stat&)>& visit);

// The target of a symbolic link.
fw::Result<QByteArray> read_link(const QByteArray& path);

}  // namespace platform

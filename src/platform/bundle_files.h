// File operations on whole application bundles: copying, and clearing the download mark.
#pragma once

#include <QString>

#include "framework/result.h"

namespace platform {

// Copies the bundle folder to `target`, which must not exist: folders, files and symbolic
// links, with their modes. Fails with "{path}: {reason}" for the first entry that fails; a
// partial copy is left for the caller to remove.
fw::Result<void> copy_bundle(const QString& source, const QString& target);

// Clears the mark a system puts on downloaded files. Linux keeps none, so nothing is done.
void clear_quarantine(const QString& path);

// Removes a file, link or whole folder (links are removed, never followed). Nothing there is
// no failure.
fw::Result<void> remove_tree(const QString& path);

}  // namespace platform

// Update images: a tar archive that holds one application bundle.
#pragma once

#include <QString>

#include "framework/result.h"

namespace platform {

// Unpacks the image into `folder` (an existing, private, empty folder; links in its own path
// are resolved first). Refuses, before writing it, any entry with an absolute path or a ".."
// part, a sparse file, a link at the top of the image or one whose target leaves its bundle
// folder (the entry's first path part), and anything that is not a file, a folder or a
// symbolic link; never writes through a link. Once all is written, every link is followed to
// its end, which must lie in its bundle folder. Modes are kept without set-id bits; owners are
// not. Fails with the reason.
fw::Result<void> unpack_image(const QString& image, const QString& folder);

// Writes an image holding the bundle folder under its own name.
fw::Result<void> write_image(const QString& bundle, const QString& image);

}  // namespace platform

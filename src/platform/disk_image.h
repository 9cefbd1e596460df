// Update images: a tar archive that holds one application bundle.
#pragma once

#include <QString>

#include "framework/result.h"

namespace platform {

// Unpacks the image into `folder` (an existing, private, empty folder). Refuses, before writing
// it, any entry with an absolute path or a ".." part, any link whose target leaves the folder,
// and anything that is not a file, a folder or a symbolic link; never writes through a link.
// Modes are kept without set-id bits; owners are not. Fails with the reason.
fw::Result<void> unpack_image(const QString& image, const QString& folder);

// Writes an image holding the bundle folder under its own name.
fw::Result<void> write_image(const QString& bundle, const QString& image);

}  // namespace platform

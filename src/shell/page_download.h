// Files the application's pages save (a template, an export): a new file in the Downloads folder.
#pragma once

#include <QString>
#include <optional>

#include "shell/image_save.h"

namespace shell {

// The file name for a page's suggested name: the image-saving rule over the name, keeping its own
// extension ("bin" when it has none).
QString page_download_name(const QString& suggested);

// Makes the new, empty file in the Downloads folder (else HOME) under that name, or "stem (n).ext"
// for the first free n; gives its path, or nothing when no folder is known or nothing could be
// made.
std::optional<QString> page_download_target(const QString& suggested,
                                            const ImageSaveSystem& system);

}  // namespace shell

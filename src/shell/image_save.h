// Saving a web image into the Downloads folder: the name rules and the save itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "framework/result.h"
#include "shell/commands.h"
#include "shell/http_get.h"

namespace shell {

// The file extension a Content-Type header value stands for, when it is one of the image types.
std::optional<QString> image_extension(const std::optional<QByteArray>& content_type);

// The file name for an image address: its last path segment cut down to safe characters,
// "image" when nothing is left, always ending in the content type's extension (one already
// there, in any case, is kept; anything else gets the extension added).
QString image_file_name(const QString& url, const QString& extension);

// Creates a new file named `name` in `folder`, or "stem (n).ext" for the first n that is free,
// and writes `data` to it. An existing entry of any kind, a dangling link included, is never
// opened, so concurrent saves never share a file. A file that cannot be written whole is
// removed again. Gives the path.
fw::Result<QString> write_new_file(const QString& folder, const QString& name,
                                   const QByteArray& data);

// An image is at most 50 MiB; a server that sends nothing for 30 seconds, or takes more than
// two minutes in all, fails the save.
inline constexpr TransferLimits kImageLimits{50ll << 20, std::chrono::seconds(30),
                                             std::chrono::minutes(2)};

struct ImageSaveSystem {
    std::function<std::optional<QString>()> downloads_folder;
    std::function<std::optional<QString>()> home_folder;
    std::function<void(const QString& canonical_path)> reveal;
    TransferLimits limits = kImageLimits;
};

ImageSaveSystem desktop_image_save_system();

CommandResult save_image_to_downloads(const QString& url, const ImageSaveSystem& system);

}  // namespace shell

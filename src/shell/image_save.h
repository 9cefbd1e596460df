// Saving a web image into the Downloads folder: the name rules and the save itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "framework/file_names.h"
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

using fw::write_new_file;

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

// The folder saved files go to: the Downloads folder, else the home folder; nothing when neither is
// known.
std::optional<QString> save_folder(const ImageSaveSystem& system);

CommandResult save_image_to_downloads(const QString& url, const ImageSaveSystem& system);

}  // namespace shell

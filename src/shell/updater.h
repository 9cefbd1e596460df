// Self-update: the image download with its progress events, and the installation over the
// running bundle.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "framework/app_handle.h"
#include "framework/result.h"
#include "platform/manifest.h"
#include "shell/commands.h"
#include "shell/http_get.h"

namespace shell {

// The piece of a download written before each progress event (the last piece may be shorter).
constexpr qint64 kUpdateChunk = 64 * 1024;

// An image is at most 2 GiB; a server that sends nothing for a minute, or takes more than an
// hour in all, fails the download.
inline constexpr TransferLimits kUpdateLimits{2ll << 30, std::chrono::minutes(1),
                                              std::chrono::minutes(60)};

// The `UpdateProgress` payload of "update-download-progress" as JSON text, its keys in the
// order downloaded, total, percent; `percent` is -1 while the total is unknown (0).
QByteArray update_progress_json(quint64 downloaded, quint64 total);

// What the update needs of the system; tests replace each part.
struct UpdateSystem {
    std::function<std::optional<QString>()> executable_path;
    QString temp_folder;  // private work folders are made here
    std::function<fw::Result<void>(const QString& from, const QString& to)> copy_bundle;
    std::function<bool(const QString& bundle)> launch;  // false with errno set when it fails
    std::function<void()> release_instance_slot;
    // The running application's identifier: an image must be for the same application. (It must
    // also be newer than the version the installed bundle is signed as.)
    QString identifier;
    TransferLimits limits = kUpdateLimits;
};

UpdateSystem desktop_update_system(const fw::AppHandle& app,
                                   std::function<void()> release_instance_slot);

// Whether a file name has exactly this extension: the text after its last dot, when something
// comes before that dot.
bool has_extension(const QString& file_name, const QString& extension);

// A new folder only this user may enter (0700), named `prefix` and random letters, in `parent`.
fw::Result<QString> make_private_folder(const QString& parent, const QString& prefix);

// Installs the application in the image in place of the running bundle and starts it.
fw::Result<void> install_update_from_dmg(const QString& image, const UpdateSystem& system);

CommandResult download_and_install_update(fw::AppHandle& app, const QString& url,
                                          const UpdateSystem& system);

}  // namespace shell

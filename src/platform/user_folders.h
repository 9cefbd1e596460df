// The user's own folders: home and Downloads.
#pragma once

#include <QString>
#include <optional>

namespace platform {

// $HOME, else the home folder of the user's account; nothing when neither is known.
std::optional<QString> home_folder();

// The XDG user-dirs Downloads folder ("XDG_DOWNLOAD_DIR" in user-dirs.dirs); nothing when the
// user has not set one.
std::optional<QString> downloads_folder();

}  // namespace platform

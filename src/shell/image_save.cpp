// Saving an image to the Downloads folder, and media permission.
#include "shell/commands.h"

namespace shell {

CommandResult save_image_to_downloads(const QString&) {
    return not_available("save_image_to_downloads");
}

CommandResult grant_media_permissions(fw::AppHandle&, const QString&, const QString&) {
    return not_available("grant_media_permissions");
}

}  // namespace shell

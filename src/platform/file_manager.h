// Showing a file in the desktop's file manager.
#pragma once

#include <QString>

namespace platform {

// Asks the file manager to open the file's folder with the file selected. Does not wait and
// reports nothing: without a file manager nothing happens.
void reveal_in_file_manager(const QString& path);

}  // namespace platform

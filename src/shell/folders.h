// Creating the shell's folders, with the error number of the first step that failed.
#pragma once

#include <sys/types.h>

#include <QString>

namespace shell {

// Creates `path` and every missing parent with `mode` (before the umask). 0 when the folder
// exists afterwards, otherwise the errno of the failure (ENOTDIR when a file is in the way).
int make_dirs(const QString& path, mode_t mode);

}  // namespace shell

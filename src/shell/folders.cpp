#include "shell/folders.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>

namespace shell {

int make_dirs(const QString& path, mode_t mode) {
    QString p;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        p += u'/' + part;
        if (::mkdir(QFile::encodeName(p).constData(), mode) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace shell

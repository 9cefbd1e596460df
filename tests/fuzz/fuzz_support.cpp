// The scratch folder of a harness process: made once, removed at exit with everything in it.
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/bundle_files.h"
#include "platform/file_tree.h"

namespace fuzz {
namespace {

QByteArray& folder_to_remove() {
    static QByteArray folder;
    return folder;
}

void remove_scratch() {
    remove_all(folder_to_remove());
}

}  // namespace

void remove_all(const QByteArray& folder) {
    // What an input unpacked may be closed to its owner: open every folder up first (the walk
    // visits a folder before it lists it).
    ::chmod(folder.constData(), 0700);
    (void)platform::walk_tree(folder, [&](const platform::TreeEntry& entry) {
        if (S_ISDIR(entry.status.st_mode)) ::chmod(entry.path.constData(), 0700);
        return fw::Result<void>();
    });
    (void)platform::remove_tree(QFile::decodeName(folder));
}

QByteArray scratch_folder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    QByteArray path = QByteArray(tmp && *tmp ? tmp : "/tmp") + "/qv-fuzz-" + name + "-XXXXXX";
    if (!::mkdtemp(path.data())) finding("cannot make a scratch folder", QFile::decodeName(path));
    folder_to_remove() = path;
    std::atexit(remove_scratch);
    return path;
}

}  // namespace fuzz

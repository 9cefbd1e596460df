// Fuzzes the update image unpacker with tar archives: each is unpacked or refused with a reason,
// and nothing is ever written beside the unpacking folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "platform/disk_image.h"

namespace {

// The names in a folder, "." and ".." left out.
QList<QByteArray> names_in(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = opendir(folder.constData());
    if (!dir) fuzz::finding("cannot list", QFile::decodeName(folder));
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << entry->d_name;
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The run's folder holds the image, the unpacking folder and a neighbour that must stay
    // empty: a link that leads out of the image most easily leads there, or to the run's folder.
    static const QByteArray run = fuzz::scratch_folder("tar");
    static const QByteArray image = run + "/image.tar";
    static const QByteArray folder = run + "/unpacked";
    static const QByteArray neighbour = run + "/neighbour";
    static const bool made = ::mkdir(neighbour.constData(), 0700) == 0;
    if (!made) fuzz::finding("cannot make the neighbour folder");

    QFile file(QFile::decodeName(image));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        fuzz::finding("cannot write the image");
    file.close();
    if (::mkdir(folder.constData(), 0700) != 0) fuzz::finding("cannot make the unpacking folder");

    const auto unpacked =
        platform::unpack_image(QFile::decodeName(image), QFile::decodeName(folder));
    if (!unpacked && unpacked.error().isEmpty()) fuzz::finding("a refused image without a reason");

    const QList<QByteArray> expected = {"image.tar", "neighbour", "unpacked"};
    if (names_in(run) != expected) fuzz::finding("an entry was written beside the folder");
    if (!names_in(neighbour).isEmpty()) fuzz::finding("an entry was written into a neighbour");
    fuzz::remove_all(folder);
    return 0;
}

// Fuzzes the update image unpacker with tar archives: each is unpacked or refused with a reason,
// and nothing is ever written beside the unpacking folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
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

// Tar headers carry a checksum that nearly every mutation breaks, which would end each archive
// at its first header: each header gets its checksum written afresh, so that mutated fields reach
// the unpacker. Data blocks are stepped over by the header's size.
QByteArray with_checksums(QByteArray tar) {
    constexpr qsizetype kBlock = 512;
    qsizetype at = 0;
    while (at + kBlock <= tar.size()) {
        auto* header = reinterpret_cast<unsigned char*>(tar.data() + at);
        if (std::all_of(header, header + kBlock, [](unsigned char b) { return b == 0; })) {
            at += kBlock;
            continue;
        }
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (qsizetype i = 0; i < kBlock; ++i) sum += header[i];
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%06o", sum & 0777777);
        std::memcpy(header + 148, checksum, 7);  // six digits and a NUL; the space stays

        // The size: octal digits, or base 256 when the first byte's top bit is set.
        quint64 size = 0;
        if (header[124] & 0x80) {
            for (int i = 125; i < 136 && size < (quint64(1) << 40); ++i)
                size = size << 8 | header[i];
        } else {
            int i = 124;
            while (i < 136 && header[i] == ' ') ++i;
            for (; i < 136 && header[i] >= '0' && header[i] <= '7'; ++i)
                size = size * 8 + (header[i] - '0');
        }
        if (size > quint64(tar.size())) break;
        at += kBlock + (static_cast<qsizetype>(size) + kBlock - 1) / kBlock * kBlock;
    }
    return tar;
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

    const QByteArray archive = with_checksums(fuzz::bytes(data, size));
    QFile file(QFile::decodeName(image));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(archive) != archive.size())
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

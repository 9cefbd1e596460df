// Update images as tar archives, read and written with libarchive.
#include "platform/disk_image.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <memory>

#include "platform/file_tree.h"

namespace platform {
namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

QString archive_failure(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable archive");
}

QString refused(const QByteArray& path, const char* why) {
    return QStringLiteral("%1: %2").arg(QFile::decodeName(path), QLatin1String(why));
}

// Whether a link placed at `path` (relative to the unpacking folder) and pointing at `target`
// stays inside the bundle folder it belongs to (the first part of `path`) when its target is
// read as written. Links through links are left to `links_stay_inside`.
bool link_stays_inside(const QByteArray& path, const QByteArray& target) {
    if (target.isEmpty() || target.startsWith('/')) return false;
    QList<QByteArray> parts = path.split('/');
    parts.removeLast();
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (parts.size() <= 1) return false;
            parts.removeLast();
        } else {
            parts.append(part);
        }
    }
    return true;
}

// The entry's path with leading "./" and a trailing "/" removed, or the reason it is refused.
fw::Result<QByteArray> checked_path(archive_entry* entry) {
    QByteArray path = archive_entry_pathname(entry);
    while (path.startsWith("./")) path = path.mid(2);
    while (path.endsWith('/') && path.size() > 1) path.chop(1);
    if (path.startsWith('/')) return fw::err(refused(path, "absolute path refused"));
    for (const QByteArray& part : path.split('/')) {
        if (part == "..") return fw::err(refused(path, "path with \"..\" refused"));
    }
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry)) return fw::err(refused(path, "hard link refused"));
    if (archive_entry_sparse_count(entry) > 0) return fw::err(refused(path, "sparse file refused"));
    if (type == AE_IFLNK) {
        if (!path.contains('/'))
            return fw::err(refused(path, "link at the top of the image refused"));
        const char* target = archive_entry_symlink(entry);
        if (!target || !link_stays_inside(path, target))
            return fw::err(refused(path, "link out of the image refused"));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        return fw::err(refused(path, "special file refused"));
    }
    return path;
}

// Each link, followed through every link it leads to, must end inside its own bundle folder.
fw::Result<void> links_stay_inside(const QByteArray& root, const QList<QByteArray>& links) {
    for (const QByteArray& link : links) {
        const QByteArray bundle = root + '/' + link.left(link.indexOf('/'));
        char* real = realpath((root + '/' + link).constData(), nullptr);
        const QByteArray resolved = real ? QByteArray(real) : QByteArray();
        free(real);
        if (resolved.isEmpty()) return fw::err(refused(link, "link that leads nowhere refused"));
        if (resolved != bundle && !resolved.startsWith(bundle + '/'))
            return fw::err(refused(link, "link out of the image refused"));
    }
    return {};
}

}  // namespace

fw::Result<void> unpack_image(const QString& image, const QString& folder) {
    // Every part of the folder's own path is resolved first: the unpacking refuses to write
    // through links, and those above the folder are not the image's doing.
    char* real = realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!real) return fw::err(file_error(QFile::encodeName(folder), errno));
    const QByteArray root(real);
    free(real);

    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    std::unique_ptr<archive, WriteFree> disk(archive_write_disk_new());
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(image).constData(), 1 << 16) !=
        ARCHIVE_OK)
        return fw::err(archive_failure(reader.get()));

    QList<QByteArray> links;
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next != ARCHIVE_OK) return fw::err(archive_failure(reader.get()));
        auto path = checked_path(entry);
        if (!path) return fw::err(path.error());
        if (path.value().isEmpty() || path.value() == ".") continue;
        if (archive_entry_filetype(entry) == AE_IFLNK) links << path.value();
        archive_entry_set_pathname(entry, (root + '/' + path.value()).constData());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
            return fw::err(archive_failure(disk.get()));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK)
                return fw::err(archive_failure(disk.get()));
        }
        if (read != ARCHIVE_EOF) return fw::err(archive_failure(reader.get()));
        if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK)
            return fw::err(archive_failure(disk.get()));
    }
    if (archive_write_close(disk.get()) != ARCHIVE_OK) return fw::err(archive_failure(disk.get()));
    return links_stay_inside(root, links);
}

fw::Result<void> write_image(const QString& bundle, const QString& image) {
    std::unique_ptr<archive, WriteFree> writer(archive_write_new());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(image).constData()) !=
        ARCHIVE_OK)
        return fw::err(archive_failure(writer.get()));

    const QByteArray root = QFile::encodeName(bundle);
    const QByteArray name = QFile::encodeName(QFileInfo(bundle).fileName());
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    auto add = [&](const QByteArray& relative, const struct stat& status,
                   const TreeEntry* file) -> fw::Result<void> {
        archive_entry_clear(entry.get());
        archive_entry_copy_stat(entry.get(), &status);
        archive_entry_set_pathname(entry.get(),
                                   (relative.isEmpty() ? name : name + '/' + relative).constData());
        if (S_ISLNK(status.st_mode)) {
            auto target = read_link(*file);
            if (!target) return fw::err(target.error());
            archive_entry_set_symlink(entry.get(), target.value().constData());
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return fw::err(archive_failure(writer.get()));
        if (!S_ISREG(status.st_mode)) return {};
        auto opened = open_file(*file);
        if (!opened) return fw::err(opened.error());
        auto copied = read_pieces(opened.value(), file->path, [&](const char* data, size_t length) {
            if (archive_write_data(writer.get(), data, length) < 0)
                return fw::Result<void>(fw::err(archive_failure(writer.get())));
            return fw::Result<void>();
        });
        ::close(opened.value());
        return copied;
    };
    auto top = folder_status(root);
    if (!top) return fw::err(top.error());
    if (auto added = add({}, top.value(), nullptr); !added) return added;
    auto walked =
        walk_tree(root, [&](const TreeEntry& e) { return add(e.relative, e.status, &e); });
    if (!walked) return walked;
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fw::err(archive_failure(writer.get()));
    return {};
}

}  // namespace platform

// Hand-made tar archives for unpacking tests: listed entries, or an image rewritten entry by
// entry the way a hostile server might repack it.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <vector>

struct TarEntry {
    QByteArray path;
    mode_t type = AE_IFREG;
    QByteArray data;  // file content, or link target
    bool hard = false;
    mode_t mode = 0644;
    bool sparse = false;  // a file: a hole of 4 KiB, then `data`
};

inline void write_tar_entry(archive* writer, const TarEntry& e) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.constData());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (e.hard) archive_entry_set_hardlink(entry, e.data.constData());
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.data.constData());
    if (e.type == AE_IFREG && !e.hard)
        archive_entry_set_size(entry, e.data.size() + (e.sparse ? 4096 : 0));
    if (e.sparse) archive_entry_sparse_add_entry(entry, 4096, e.data.size());
    archive_write_header(writer, entry);
    if (e.type == AE_IFREG && !e.hard)
        archive_write_data(writer, e.data.constData(), e.data.size());
    archive_entry_free(entry);
}

inline void write_tar(const QString& file, const std::vector<TarEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, QFile::encodeName(file).constData());
    for (const auto& e : entries) write_tar_entry(writer, e);
    archive_write_close(writer);
    archive_write_free(writer);
}

// Copies the archive `in` to `out`, letting `tweak` change each entry and its data on the way,
// then appends `extra`.
inline void rewrite_tar(const QString& in, const QString& out,
                        const std::function<void(archive_entry*, QByteArray& data)>& tweak,
                        const std::vector<TarEntry>& extra = {}) {
    archive* reader = archive_read_new();
    archive_read_support_format_tar(reader);
    archive_read_open_filename(reader, QFile::encodeName(in).constData(), 1 << 16);
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, QFile::encodeName(out).constData());
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        QByteArray data;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (archive_read_data_block(reader, &block, &size, &offset) == ARCHIVE_OK)
            data.append(static_cast<const char*>(block), static_cast<qsizetype>(size));
        archive_entry* copy = archive_entry_clone(entry);
        tweak(copy, data);
        archive_write_header(writer, copy);
        if (!data.isEmpty()) archive_write_data(writer, data.constData(), data.size());
        archive_entry_free(copy);
    }
    for (const auto& e : extra) write_tar_entry(writer, e);
    archive_write_close(writer);
    archive_write_free(writer);
    archive_read_free(reader);
}

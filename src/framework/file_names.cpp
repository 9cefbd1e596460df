// The safe-name rule and exclusive creation of new files.
#include "framework/file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <limits>

#include "framework/os_error.h"

namespace fw {
namespace {

bool allowed_in_name(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u' ' || u == u'-' || u == u'.' || u == u'_';
}

// The longest name a Linux file system takes, in bytes of UTF-8.
constexpr qsizetype kNameMax = 255;

// `text` cut to at most `bytes` bytes of UTF-8, never inside a character.
QString utf8_prefix(const QString& text, qsizetype bytes) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes) return text;
    qsizetype end = std::max<qsizetype>(bytes, 0);
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return QString::fromUtf8(utf8.left(end));
}

// "stem (n).ext" for the n-th try ("stem.ext" for the first), the stem shortened so that the
// whole fits in a file name: a very long name is saved shortened rather than not at all.
QString candidate_name(const QString& stem, const QString& extension, quint32 counter) {
    const QString count = counter == 0 ? QString() : QStringLiteral(" (%1)").arg(counter);
    const QString tail = extension.isEmpty() ? count : count + u'.' + extension;
    const qsizetype room = kNameMax - tail.toUtf8().size();
    if (room >= 1) {
        QString kept = utf8_prefix(stem, room);
        if (kept.size() < stem.size()) {
            // A cut that ends in blanks or dots would leave them before the counter or the dot.
            qsizetype end = kept.size();
            while (end > 1 && (kept[end - 1] == u' ' || kept[end - 1] == u'.')) --end;
            kept.truncate(end);
        }
        return kept + tail;
    }
    // An extension too long to keep is no extension: the name is cut as one piece, and its dots
    // go, so that what is left of it cannot end in an extension the file manager acts on.
    QString whole = extension.isEmpty() ? stem : stem + u'.' + extension;
    whole.replace(u'.', u'_');
    return utf8_prefix(whole, kNameMax - count.toUtf8().size()) + count;
}

QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

Result<void> write_all(int fd, const QByteArray& data) {
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        at += written;
        left -= written;
    }
    return {};
}

}  // namespace

QString safe_base_name(const QString& name) {
    QString kept;
    for (const QChar c : name) {
        if (allowed_in_name(c)) kept += c;
    }
    kept = kept.trimmed();
    qsizetype first = 0, last = kept.size();
    while (first < last && kept[first] == u'.') ++first;
    while (last > first && kept[last - 1] == u'.') --last;
    return kept.mid(first, last - first).trimmed();
}

QString safe_file_name(const QString& base, const QString& fallback, const QString& extension) {
    QString name = safe_base_name(base);
    if (name.isEmpty()) name = fallback;
    if (extension.isEmpty()) return name;
    const QString current = name.mid(name.lastIndexOf(u'.') + 1);
    const bool fits = name.contains(u'.') &&
                      (current.compare(extension, Qt::CaseInsensitive) == 0 ||
                       (extension == u"jpg" && current.compare(u"jpeg", Qt::CaseInsensitive) == 0));
    return fits ? name : name + u'.' + extension;
}

Result<QString> write_new_file(const QString& folder, const QString& name, const QByteArray& data) {
    const auto dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    for (quint32 counter = 0;; ++counter) {
        const QString path = join(folder, candidate_name(stem, extension, counter));
        // Exclusive creation decides the free name and the file in one step: whoever made the
        // entry first owns it, and a link planted under the name is never followed.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && counter < std::numeric_limits<quint32>::max()) continue;
            return err(os_error_text(errno));
        }
        auto written = write_all(fd, data);
        if (::close(fd) != 0 && written) written = err(os_error_text(errno));
        if (!written) {
            // Half a file is of no use to anyone, and would hold the name.
            ::unlink(QFile::encodeName(path).constData());
            return err(written.error());
        }
        return path;
    }
}

}  // namespace fw

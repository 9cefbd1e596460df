// Saving an image to the Downloads folder, and media permission.
#include "shell/image_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "platform/file_manager.h"
#include "platform/user_folders.h"
#include "shell/http_get.h"
#include "shell/os_error.h"

namespace shell {
namespace {

bool allowed_in_name(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u' ' || u == u'-' || u == u'.' || u == u'_';
}

QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

fw::Result<void> write_all(int fd, const QByteArray& data) {
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return fw::err(os_error_text(errno));
        }
        at += written;
        left -= written;
    }
    return {};
}

}  // namespace

std::optional<QString> image_extension(const std::optional<QByteArray>& content_type) {
    if (!content_type) return std::nullopt;
    for (const char c : *content_type) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7e)) return std::nullopt;
    }
    const QByteArray type = content_type->split(';').front().trimmed();
    static const std::pair<const char*, const char*> table[] = {
        {"image/png", "png"},  {"image/gif", "gif"},   {"image/bmp", "bmp"},
        {"image/jpeg", "jpg"}, {"image/webp", "webp"}, {"image/svg+xml", "svg"},
    };
    for (const auto& [name, extension] : table) {
        if (type == name) return QString::fromLatin1(extension);
    }
    return std::nullopt;
}

QString image_file_name(const QString& url, const QString& extension) {
    qsizetype end = url.size();
    for (const QChar stop : {u'?', u'#'}) {
        const auto at = url.indexOf(stop);
        if (at >= 0) end = std::min(end, at);
    }
    const QString address = url.left(end);
    QString name;
    for (const QChar c : address.mid(address.lastIndexOf(u'/') + 1)) {
        if (allowed_in_name(c)) name += c;
    }
    name = name.trimmed();
    qsizetype first = 0, last = name.size();
    while (first < last && name[first] == u'.') ++first;
    while (last > first && name[last - 1] == u'.') --last;
    name = name.mid(first, last - first);
    if (name.isEmpty()) name = QStringLiteral("image");
    // What the file manager opens it with follows the name, so the name has to say "image":
    // "x.desktop" must never land as a launcher.
    const QString current = name.mid(name.lastIndexOf(u'.') + 1);
    const bool fits = name.contains(u'.') &&
                      (current.compare(extension, Qt::CaseInsensitive) == 0 ||
                       (extension == u"jpg" && current.compare(u"jpeg", Qt::CaseInsensitive) == 0));
    if (!fits) name += u'.' + extension;
    return name;
}

fw::Result<QString> write_new_file(const QString& folder, const QString& name,
                                   const QByteArray& data) {
    const auto dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    for (quint32 counter = 0;; ++counter) {
        const QString candidate =
            counter == 0 ? name
            : dot < 0    ? QStringLiteral("%1 (%2)").arg(stem).arg(counter)
                         : QStringLiteral("%1 (%2).%3").arg(stem).arg(counter).arg(extension);
        const QString path = join(folder, candidate);
        // Exclusive creation decides the free name and the file in one step: whoever made the
        // entry first owns it, and a link planted under the name is never followed.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && counter < std::numeric_limits<quint32>::max()) continue;
            return fw::err(os_error_text(errno));
        }
        auto written = write_all(fd, data);
        if (::close(fd) != 0 && written) written = fw::err(os_error_text(errno));
        if (!written) {
            // Half an image is of no use to anyone, and would hold the name.
            ::unlink(QFile::encodeName(path).constData());
            return fw::err(written.error());
        }
        return path;
    }
}

ImageSaveSystem desktop_image_save_system() {
    return {platform::downloads_folder, platform::home_folder, platform::reveal_in_file_manager};
}

CommandResult save_image_to_downloads(const QString& url, const ImageSaveSystem& system) {
    if (!url.startsWith(QLatin1String("https://")) && !url.startsWith(QLatin1String("http://")))
        return fw::err(QStringLiteral("Unsupported image URL"));

    QString folder, name;
    QByteArray body;
    const auto on_head = [&](const HttpHead& head) -> fw::Result<void> {
        if (head.status < 200 || head.status > 299)
            return fw::err(QStringLiteral("Download failed (%1)").arg(status_line(head.status)));
        const auto extension = image_extension(head.content_type);
        if (!extension) return fw::err(QStringLiteral("Not an image"));
        name = image_file_name(url, *extension);
        auto found = system.downloads_folder();
        if (!found) found = system.home_folder();
        if (!found) return fw::err(QStringLiteral("unknown path"));
        folder = *found;
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error) return fw::err(os_error_text(error.value()));
        return {};
    };
    const auto on_chunk = [&](const QByteArray& chunk) -> fw::Result<void> {
        body += chunk;
        return {};
    };
    if (auto fetched = http_get(url, system.limits, on_head, on_chunk); !fetched)
        return fw::err(fetched.error());

    auto saved = write_new_file(folder, name, body);
    if (!saved) return fw::err(saved.error());
    const QString canonical = QFileInfo(saved.value()).canonicalFilePath();
    if (!canonical.isEmpty()) system.reveal(canonical);
    return QJsonValue(saved.value());
}

CommandResult save_image_to_downloads(const QString& url) {
    return save_image_to_downloads(url, desktop_image_save_system());
}

CommandResult grant_media_permissions(fw::AppHandle& app, const QString& label, const QString&) {
    if (label.isEmpty() || !app.has_window(label))
        return fw::err(QStringLiteral("current webview is not a WebviewWindow"));
    return QJsonValue(false);
}

}  // namespace shell

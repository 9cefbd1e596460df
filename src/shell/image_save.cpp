// Saving an image to the Downloads folder, and media permission.
#include "shell/image_save.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "framework/file_names.h"
#include "platform/file_manager.h"
#include "platform/user_folders.h"
#include "shell/http_get.h"
#include "shell/os_error.h"

namespace shell {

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
    return fw::safe_file_name(address.mid(address.lastIndexOf(u'/') + 1), QStringLiteral("image"),
                              extension);
}

ImageSaveSystem desktop_image_save_system() {
    return {platform::downloads_folder, platform::home_folder, platform::reveal_in_file_manager};
}

std::optional<QString> save_folder(const ImageSaveSystem& system) {
    auto found = system.downloads_folder();
    if (!found) found = system.home_folder();
    return found;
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
        const auto found = save_folder(system);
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

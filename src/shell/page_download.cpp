// Files the application's pages save: named by the image-saving rule, created exclusively.
#include "shell/page_download.h"

namespace shell {

QString page_download_name(const QString& suggested) {
    const QString base = suggested.section(u'/', -1);
    const auto dot = base.lastIndexOf(u'.');
    QString extension;
    if (dot > 0) {
        for (const QChar c : base.mid(dot + 1).toLower()) {
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) extension += c;
        }
    }
    if (extension.isEmpty() || extension.size() > 10) extension = QStringLiteral("bin");
    return image_file_name(QStringLiteral("/") + base, extension);
}

std::optional<QString> page_download_target(const QString& suggested,
                                            const ImageSaveSystem& system) {
    std::optional<QString> folder =
        system.downloads_folder ? system.downloads_folder() : std::nullopt;
    if (!folder && system.home_folder) folder = system.home_folder();
    if (!folder) return std::nullopt;
    auto made = write_new_file(*folder, page_download_name(suggested), QByteArray());
    if (!made) return std::nullopt;
    return made.value();
}

}  // namespace shell

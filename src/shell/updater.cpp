// Self-update: the image download into a private folder, with progress events, then the hand-over.
#include "shell/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>

#include "framework/context.h"
#include "platform/bundle_files.h"
#include "platform/process.h"
#include "shell/http_get.h"
#include "shell/os_error.h"

namespace shell {
namespace {

// Closes the image file and removes the private folder whatever the outcome.
struct Download {
    QString folder;
    int fd = -1;
    ~Download() { discard(); }
    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!folder.isEmpty()) (void)platform::remove_tree(folder);
        folder.clear();
    }
};

}  // namespace

QByteArray update_progress_json(quint64 downloaded, quint64 total) {
    const qint64 percent = total == 0 ? -1
                                      : static_cast<qint64>(static_cast<double>(downloaded) /
                                                            static_cast<double>(total) * 100.0);
    return R"({"downloaded":)" + QByteArray::number(downloaded) + R"(,"total":)" +
           QByteArray::number(total) + R"(,"percent":)" + QByteArray::number(percent) + '}';
}

bool has_extension(const QString& file_name, const QString& extension) {
    const QString tail = u'.' + extension;
    return file_name.size() > tail.size() && file_name.endsWith(tail) &&
           file_name != QStringLiteral("..");
}

fw::Result<QString> make_private_folder(const QString& parent, const QString& prefix) {
    QByteArray pattern =
        QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!mkdtemp(pattern.data())) return fw::err(os_error_text(errno));
    return QFile::decodeName(pattern);
}

UpdateSystem desktop_update_system(const fw::AppHandle& app,
                                   std::function<void()> release_instance_slot) {
    const auto& identity = app.context().identity;
    return {platform::executable_path,
            QDir::tempPath(),
            platform::copy_bundle,
            platform::launch_bundle,
            std::move(release_instance_slot),
            identity.identifier};
}

CommandResult download_and_install_update(fw::AppHandle& app, const QString& url,
                                          const UpdateSystem& system) {
    if (!url.startsWith(QLatin1String("https://")))
        return fw::err(QStringLiteral("Invalid update URL"));

    QString name = url.mid(url.lastIndexOf(u'/') + 1);
    if (name.isEmpty()) name = QStringLiteral("Quelvane_Update.dmg");
    Download download;
    QString image;
    quint64 total = 0, downloaded = 0;

    const auto on_head = [&](const HttpHead& head) -> fw::Result<void> {
        if (head.status < 200 || head.status > 299)
            return fw::err(QStringLiteral("Download failed (%1)").arg(status_line(head.status)));
        total = head.length ? static_cast<quint64>(*head.length) : 0;
        auto folder = make_private_folder(system.temp_folder, QStringLiteral("quelvane-update-"));
        if (!folder) return fw::err(folder.error());
        download.folder = folder.value();
        image = download.folder + u'/' + name;
        download.fd = ::open(QFile::encodeName(image).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (download.fd < 0) return fw::err(os_error_text(errno));
        return {};
    };
    const auto on_chunk = [&](const QByteArray& chunk) -> fw::Result<void> {
        qsizetype done = 0;
        while (done < chunk.size()) {
            const ssize_t put = ::write(download.fd, chunk.constData() + done,
                                        static_cast<size_t>(chunk.size() - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return fw::err(os_error_text(errno));
            done += put;
        }
        downloaded += static_cast<quint64>(chunk.size());
        (void)app.emit_all_json(QStringLiteral("update-download-progress"),
                                update_progress_json(downloaded, total));
        return {};
    };
    if (auto fetched = http_get(url, system.limits, on_head, on_chunk, kUpdateChunk); !fetched)
        return fw::err(fetched.error());
    const int closing = ::close(download.fd);
    download.fd = -1;
    if (closing != 0) return fw::err(os_error_text(errno));

    if (!has_extension(name, QStringLiteral("dmg")))
        return fw::err(QStringLiteral(
            "This server hasn't published a macOS update yet — download it from the website."));
    if (auto installed = install_update_from_dmg(image, system); !installed)
        return fw::err(installed.error());
    download.discard();  // the exit below skips destructors
    app.exit(0);
    std::abort();  // not reached; the compiler does not see that a virtual exit never returns
}

CommandResult download_and_install_update(fw::AppHandle& app, const QString& url,
                                          const std::function<void()>& release_instance_slot) {
    return download_and_install_update(app, url, desktop_update_system(app, release_instance_slot));
}

}  // namespace shell

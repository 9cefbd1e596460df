// Downloads from the application's own pages: the checks, the name and the exclusive save.
#include "framework/downloads.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "framework/file_names.h"

namespace fw {

bool download_allowed(const AppOrigin& app, const QUrl& page_url, const QUrl& download_url) {
    if (!app.contains(page_url)) return false;
    if (download_url.scheme() != u"blob") return false;
    // "blob:app://localhost/<uuid>": the address inside names the origin that made it.
    const QUrl inner(download_url.path());
    return inner.isValid() && app.contains(inner);
}

QString download_extension(const QString& mime_type) {
    const QString type = mime_type.section(u';', 0, 0).trimmed().toLower();
    static const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"application/json", u"json"}, {u"text/plain", u"txt"}, {u"text/csv", u"csv"},
        {u"image/png", u"png"},         {u"image/gif", u"gif"},  {u"image/jpeg", u"jpg"},
        {u"image/webp", u"webp"},
    };
    for (const auto& [name, extension] : table) {
        if (type == QStringView(name)) return QString::fromUtf16(extension);
    }
    return {};
}

QString download_file_name(const QString& suggested, const QString& mime_type) {
    QString base = suggested;
    base = base.mid(std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\')) + 1);
    return safe_file_name(base, kDefaultDownloadName, download_extension(mime_type));
}

namespace {

// The empty file that holds the name until the engine moves the download onto it.
void drop_placeholder(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isSymLink() && info.size() == 0)
        ::unlink(QFile::encodeName(path).constData());
}

void take(QWebEngineDownloadRequest* request, const AppOrigin& app, const FolderFn& folder) {
    const QWebEnginePage* page = request->page();
    if (!page || request->isSavePageDownload() ||
        !download_allowed(app, page->url(), request->url())) {
        request->cancel();
        return;
    }
    const auto where = folder();
    if (!where || !QDir().mkpath(*where)) {
        request->cancel();
        return;
    }
    auto reserved = write_new_file(
        *where, download_file_name(request->suggestedFileName(), request->mimeType()), {});
    if (!reserved) {
        request->cancel();
        return;
    }
    const QString path = reserved.value();
    QObject::connect(request, &QWebEngineDownloadRequest::stateChanged, request,
                     [path](QWebEngineDownloadRequest::DownloadState state) {
                         if (state == QWebEngineDownloadRequest::DownloadCancelled ||
                             state == QWebEngineDownloadRequest::DownloadInterrupted)
                             drop_placeholder(path);
                     });
    request->setDownloadDirectory(QFileInfo(path).absolutePath());
    request->setDownloadFileName(QFileInfo(path).fileName());
    request->accept();
}

}  // namespace

void install_download_handler(QWebEngineProfile* profile, const AppOrigin& app, FolderFn folder) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [app, folder = std::move(folder)](QWebEngineDownloadRequest* request) {
                         take(request, app, folder);
                     });
}

}  // namespace fw

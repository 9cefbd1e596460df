// The one download handler of the web views: only blob: addresses that an application page made,
// saved in the Downloads folder under a safe name and never over an existing file; every other
// download is refused.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "framework/origin_policy.h"

class QWebEngineProfile;

namespace fw {

// Where saved files go; nothing when no folder is known.
using FolderFn = std::function<std::optional<QString>()>;

inline const QString kDefaultDownloadName = QStringLiteral("quelvane-data.json");

// A download is taken only from a page of the application, for a blob: address of that origin.
bool download_allowed(const AppOrigin& app, const QUrl& page_url, const QUrl& download_url);

// The extension a MIME type stands for, when it is one the application saves; empty otherwise.
QString download_extension(const QString& mime_type);

// The name a download is saved under: the page's suggestion without folders, cut down to safe
// characters, "quelvane-data.json" when nothing is left, ending in the type's extension.
QString download_file_name(const QString& suggested, const QString& mime_type);

// Takes over the profile's download requests.
void install_download_handler(QWebEngineProfile* profile, const AppOrigin& app, FolderFn folder);

}  // namespace fw

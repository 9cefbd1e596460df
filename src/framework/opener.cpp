#include "framework/opener.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace fw {

bool mail_url_allowed(const QString& url) {
    if (!url.startsWith(QStringLiteral("mailto:")) || url.contains(u'#')) return false;
    const QString rest = url.mid(7);
    const qsizetype q = rest.indexOf(u'?');
    static const QRegularExpression address(QStringLiteral(
        R"(^[^\s@,;:<>()\[\]\\"/?&=%]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$)"));
    const QString who = QUrl::fromPercentEncoding(rest.left(q < 0 ? rest.size() : q).toUtf8());
    if (!address.match(who).hasMatch()) return false;
    if (q < 0) return true;
    for (const QString& pair : rest.mid(q + 1).split(u'&')) {
        if (pair.isEmpty()) continue;
        const QString key = QUrl::fromPercentEncoding(pair.section(u'=', 0, 0).toUtf8()).toLower();
        if (key != u"subject" && key != u"body" && key != u"cc") return false;
    }
    return true;
}

Result<void> check_open_url(const CapabilityTable& table, const QString& label, const QString& url,
                            const QString& with_app) {
    if (auto allowed = table.check(kOpenUrlKey, label, url, with_app); !allowed) return allowed;
    if (url.startsWith(QStringLiteral("mailto:")) && !mail_url_allowed(url))
        return err(QStringLiteral("Not allowed to open url %1%2").arg(url, with_app));
    return {};
}

Result<void> open_url(const CapabilityTable& table, const QString& label, const QString& url,
                      const QString& with_app) {
    if (auto allowed = check_open_url(table, label, url, with_app); !allowed) return allowed;
    if (!QDesktopServices::openUrl(QUrl(url)))
        return err(QStringLiteral("Failed to open url %1").arg(url));
    return {};
}

}  // namespace fw

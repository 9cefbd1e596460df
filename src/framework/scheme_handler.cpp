// The application scheme's request handler and the page policy it applies.
#include "framework/scheme_handler.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace fw {

void SchemeHandler::register_scheme(const QByteArray& name) {
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Not exempt from content-security policies (the pages' own policy holds for our files too),
    // and no access to local files: the application's pages reach only what the set embeds.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray with_content_security_policy(const QByteArray& html, const QString& policy) {
    if (policy.isEmpty()) return html;
    QString attr = policy;
    attr.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
    const QByteArray meta =
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
            .arg(attr)
            .toUtf8();
    // Only the start of the page is searched: that is where both tags are.
    const QString start = QString::fromLatin1(html.left(4096));  // one character per byte
    static const QRegularExpression open_head(QStringLiteral(R"(<head(\s[^>]*)?>)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression charset_first(QStringLiteral(R"(\s*<meta\s[^>]*charset[^>]*>)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    qsizetype at = 0;
    if (const auto head = open_head.match(start); head.hasMatch()) {
        at = head.capturedEnd();
        if (const auto cs = charset_first.match(start, at, QRegularExpression::NormalMatch,
                                                QRegularExpression::AnchorAtOffsetMatchOption);
            cs.hasMatch())
            at = cs.capturedEnd();
    }
    QByteArray out = html;
    out.insert(at, meta);
    return out;
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // A page of another origin, or an opaque document inside one, gets nothing of the
    // application. Aborted, not denied: a refused navigation then commits no error page, so a
    // frame that sends the window's top to one of our pages leaves the window on its own page.
    if (!scheme_request_allowed(origin_, job->requestUrl(), job->initiator())) {
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        return;
    }
    const auto key = assets_.resolve(job->requestUrl().path());
    if (!key) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto bytes = assets_.get(*key);
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    const QString type = AssetSet::content_type(*key, *bytes);
    QByteArray body = *bytes;
    if (type == u"text/html") {
        // A page is never served without the policy it was built with.
        const auto policy = policy_for(policies_, *key, job->requestUrl());
        if (!policy) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        body = with_content_security_policy(body, *policy);
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type.toUtf8(), buffer);
}

}  // namespace fw

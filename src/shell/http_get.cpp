// GET downloads over Qt Network with a private event loop, and the standard reason phrases.
#include "shell/http_get.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace shell {
namespace {

constexpr int kMaxRedirects = 10;

class SystemProxies final : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

bool web_scheme(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Where a redirect may lead: to the web, and never from https down to plain http.
bool redirect_allowed(const QUrl& from, const QUrl& to) {
    if (!web_scheme(to)) return false;
    return from.scheme() != QLatin1String("https") || to.scheme() == QLatin1String("https");
}

QString failure_for(const char* kind, const QUrl& url) {
    return QStringLiteral("%1 for url (%2)").arg(QLatin1String(kind), url.toString());
}

const char* reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "<unknown status code>";
    }
}

QString size_text(qint64 bytes) {
    for (const auto& [unit, name] : {std::pair<qint64, const char*>{1ll << 30, "GiB"},
                                     {1ll << 20, "MiB"},
                                     {1ll << 10, "KiB"}}) {
        if (bytes >= unit && bytes % unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit).arg(QLatin1String(name));
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString duration_text(std::chrono::milliseconds span) {
    const qint64 ms = span.count();
    const auto counted = [](qint64 n, const char* unit) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
    };
    if (ms >= 60000 && ms % 60000 == 0) return counted(ms / 60000, "minute");
    if (ms % 1000 == 0) return counted(ms / 1000, "second");
    return counted(ms, "millisecond");
}

#ifdef QV_TRUST_TEST_CA
// Development builds trust one more certificate authority, named by QV_TEST_CA_FILE, so that
// tests can serve https from loopback. Release builds do not compile this in.
void add_test_authority(QNetworkRequest& request) {
    const QString file = qEnvironmentVariable("QV_TEST_CA_FILE");
    if (file.isEmpty()) return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(file));
    request.setSslConfiguration(config);
}
#else
void add_test_authority(QNetworkRequest&) {}
#endif

}  // namespace

QString status_line(int status) {
    return QStringLiteral("%1 %2").arg(status).arg(QLatin1String(reason_phrase(status)));
}

fw::Result<void> http_get(const QString& url, const TransferLimits& limits,
                          const HeadHandler& on_head, const ChunkHandler& on_chunk,
                          qint64 chunk_size) {
    const QUrl target(url);
    if (!target.isValid() || !web_scheme(target) || target.host().isEmpty())
        return fw::err(QStringLiteral("builder error"));

    QNetworkAccessManager network;
    network.setProxyFactory(new SystemProxies);
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // The body as sent: a stated length is then the length of what is written.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Accept", "*/*");
    add_test_authority(request);

    std::unique_ptr<QNetworkReply> reply(network.get(request));
    std::optional<QString> failure;
    bool head_seen = false;
    QByteArray pending;
    qint64 received = 0;
    const QString too_large =
        QStringLiteral("Download too large (over %1)").arg(size_text(limits.max_bytes));

    auto fail = [&](const QString& text) {
        if (failure) return;
        failure = text;
        reply->abort();
    };
    auto take_head = [&]() -> bool {
        if (head_seen) return true;
        head_seen = true;
        HttpHead head;
        head.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt hands back a redirect to another scheme as the answer itself; it is refused.
        const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
        if (head.status >= 300 && head.status <= 399 && !location.isEmpty()) {
            const QUrl next = reply->url().resolved(location);
            if (!redirect_allowed(target, next)) {
                fail(failure_for("error following redirect", next));
                return false;
            }
        }
        if (reply->hasRawHeader("Content-Type"))
            head.content_type = reply->rawHeader("Content-Type");
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) head.length = length.toLongLong();
        if (head.status >= 200 && head.status <= 299 && head.length &&
            *head.length > limits.max_bytes) {
            fail(too_large);
            return false;
        }
        if (auto accepted = on_head(head); !accepted) {
            fail(accepted.error());
            return false;
        }
        return true;
    };
    // Counts the bytes against the cap, then hands on whole pieces of `chunk_size`, and at the
    // end what is left.
    auto hand_on = [&](const QByteArray& data, bool last) -> bool {
        received += data.size();
        if (received > limits.max_bytes) {
            fail(too_large);
            return false;
        }
        pending += data;
        while (!pending.isEmpty() && (last || chunk_size == 0 || pending.size() >= chunk_size)) {
            const qsizetype size =
                chunk_size == 0 ? pending.size() : std::min<qsizetype>(pending.size(), chunk_size);
            auto taken = on_chunk(pending.left(size));
            pending.remove(0, size);
            if (!taken) {
                fail(taken.error());
                return false;
            }
        }
        return true;
    };

    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [&](const QUrl& next) {
        if (redirect_allowed(target, next))
            emit reply->redirectAllowed();
        else
            fail(failure_for("error following redirect", next));
    });
    QTimer stall, deadline;
    stall.setSingleShot(true);
    deadline.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, reply.get(), [&] {
        fail(QStringLiteral("Download stalled (nothing received for %1)")
                 .arg(duration_text(limits.stall)));
    });
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        fail(QStringLiteral("Download timed out (not finished within %1)")
                 .arg(duration_text(limits.deadline)));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        stall.start(limits.stall);
        if (failure || !take_head()) return;
        hand_on(reply->readAll(), false);
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                     [&] { stall.start(limits.stall); });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        stall.start(limits.stall);
        deadline.start(limits.deadline);
        loop.exec();
    }

    if (failure) return fw::err(*failure);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!answered) {
        const auto error = reply->error();
        const bool redirect = error == QNetworkReply::TooManyRedirectsError ||
                              error == QNetworkReply::InsecureRedirectError;
        return fw::err(failure_for(redirect ? "error following redirect" : "error sending request",
                                   reply->url()));
    }
    if (!take_head()) return fw::err(*failure);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status >= 200 && status <= 299)
        return fw::err(failure_for("request or response body error", reply->url()));
    if (!hand_on(reply->readAll(), true)) return fw::err(*failure);
    return {};
}

}  // namespace shell

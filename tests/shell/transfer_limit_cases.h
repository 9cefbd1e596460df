// The hostile servers every bounded download faces, one route and one expected text each.
#pragma once

#include <QByteArray>
#include <vector>

#include "shell/http_get.h"
#include "test_http_server.h"

struct LimitCase {
    QString path;
    shell::TransferLimits limits;  // the other limits far off, so that only this one is reached
    const char* text;
};

// Routes a server that says too much (stated or sent), says nothing, stops, and goes on too
// slowly, under names ending in `suffix`, each answering with `headers`.
inline std::vector<LimitCase> route_limit_cases(
    TestHttpServer& server, const QString& suffix,
    const QList<std::pair<QByteArray, QByteArray>>& headers) {
    using Pace = TestHttpServer::Pace;
    using std::chrono::seconds;
    const QByteArray kib(1024, 'b');
    const auto route = [&](const char* name, TestHttpServer::Response response) {
        const QString path = QStringLiteral("/%1%2").arg(QLatin1String(name), suffix);
        response.headers = headers;
        server.route(path.toUtf8(), response);
        return path;
    };
    const shell::TransferLimits small_cap{256 << 10, seconds(600), seconds(600)};
    const shell::TransferLimits short_stall{1 << 30, seconds(1), seconds(600)};
    const shell::TransferLimits short_deadline{1 << 30, seconds(600), seconds(2)};
    const char* too_large = "Download too large (over 256 KiB)";
    const char* stalled = "Download stalled (nothing received for 1 second)";
    return {
        {route("big", {200, "OK", {}, QByteArray(300 << 10, 'b')}), small_cap, too_large},
        {route("endless", {200, "OK", {}, kib.repeated(64), false, Pace::Endless}), small_cap,
         too_large},
        {route("silent", {200, "OK", {}, {}, true, Pace::Silent}), short_stall, stalled},
        {route("stall", {200, "OK", {}, kib, false, Pace::Stall}), short_stall, stalled},
        {route("slow", {200, "OK", {}, kib, false, Pace::Trickle}), short_deadline,
         "Download timed out (not finished within 2 seconds)"},
    };
}

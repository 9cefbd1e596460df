// Which addresses the windows of the application may reach: navigation of main frames and
// frames, requests on the application scheme, and media permission. Pure functions of URLs.
#pragma once

#include <QString>
#include <QUrl>

namespace fw {

// The application's own page origin (scheme and host, no port).
struct AppOrigin {
    QString scheme;
    QString host;

    bool contains(const QUrl& url) const {
        return url.scheme() == scheme && url.host() == host && url.port() == -1;
    }
};

enum class Navigation {
    Accept,
    Refuse,
    // Refused here and handed to the system's handler, after the opener's own checks.
    Opener,
};

// What becomes of a navigation to `target`. An application window is one created on the
// application origin; every other window was created on a remote address.
Navigation navigation_for(const AppOrigin& app, bool app_window, bool main_frame,
                          const QUrl& target);

// Whether the scheme handler may answer a request: only the application's host, and only for
// the application itself or for a load that no page started (a window's first page). The engine
// names an opaque document (a sandboxed frame, a data: document) by the initiator "null".
bool scheme_request_allowed(const AppOrigin& app, const QUrl& request, const QUrl& initiator);

// Media capture only for the application's own pages in a window that shows one.
bool media_permission_allowed(const AppOrigin& app, const QUrl& requesting_origin,
                              const QUrl& page_url);

}  // namespace fw
